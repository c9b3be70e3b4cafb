#include "progress_bar.h"

#include <string>

namespace render {

ProgressBar::ProgressBar(std::FILE* stream, bool enabled)
    : stream_(stream), enabled_(enabled), start_(Clock::now()), lastDrawn_(start_) {}

ProgressBar::~ProgressBar() { finish(); }

void ProgressBar::update(int64_t done, int64_t total, double sampleRate) {
    if (!enabled_) return;
    const Clock::time_point now = Clock::now();
    if (now - start_ < std::chrono::seconds(1)) return;
    if (shown_ && now - lastDrawn_ < std::chrono::milliseconds(100)) return;
    lastDrawn_ = now;
    shown_ = true;
    const double seconds = static_cast<double>(done) / sampleRate;
    if (total <= 0 || done > total) {
        std::fprintf(stream_, "\r\033[Kringing out  %.1f s", seconds);
    } else {
        constexpr int kWidth = 30;
        const double fraction = static_cast<double>(done) / static_cast<double>(total);
        const int filled = static_cast<int>(fraction * kWidth);
        std::string bar(static_cast<size_t>(filled), '#');
        bar.append(static_cast<size_t>(kWidth - filled), '-');
        std::fprintf(stream_, "\r\033[Krendering [%s] %3d%%  %.1f of %.1f s", bar.c_str(),
                     static_cast<int>(fraction * 100.0), seconds, static_cast<double>(total) / sampleRate);
    }
    std::fflush(stream_);
}

void ProgressBar::finish() {
    if (!shown_) return;
    shown_ = false;
    std::fprintf(stream_, "\r\033[K");
    std::fflush(stream_);
}

}  // namespace render
