/*
 * Draws a single status line that is redrawn in place. ProgressBar decides when to draw and
 * remembers whether a line is on screen, while progressLine builds the text from frame counts and
 * a width without touching the stream. The renderer calls update repeatedly, and finish or the
 * destructor erases what is left.
 */
#include "progress_bar.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace render {

namespace {

constexpr int kWidestBar = 30;
constexpr int kNarrowestBar = 5;
constexpr int kFallbackColumns = 80;

// Asked at every redraw: the user may have resized the window.
int terminalColumns(std::FILE* stream) {
    // The ioctl fails when the stream is no terminal, and some terminals report zero columns; both
    // cases get the fallback width.
    winsize size = {};
    if (::ioctl(::fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return kFallbackColumns;
}

// Formats with fewer than three conversions are fine, as printf ignores surplus arguments. Text
// beyond 95 characters is cut.
std::string formatted(const char* format, double a, double b = 0.0, double c = 0.0) {
    char text[96];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

}  // namespace

std::string progressLine(int64_t done, int64_t total, double sampleRate, int columns) {
    const size_t room = static_cast<size_t>(std::max(columns - 1, 0));
    const double seconds = static_cast<double>(done) / sampleRate;
    std::string line;
    // Once the input is used up, done passes total and a percentage has no meaning. This branch
    // also keeps zero out of the division below.
    if (total <= 0 || done > total) {
        line = formatted("ringing out  %.1f s", seconds);
    } else {
        const double fraction = static_cast<double>(done) / static_cast<double>(total);
        // Rounding down keeps 99.6 % from showing as 100 % before the end.
        const std::string figures = formatted(" %3.0f%%  %.1f of %.1f s", std::floor(fraction * 100.0),
                                              seconds, static_cast<double>(total) / sampleRate);
        const std::string label = "rendering ";
        // The arithmetic is signed because a narrow window makes it negative. With 40 columns and
        // 19 characters of figures, 39 - 29 - 2 leaves 8 for the bar, the 2 being its brackets; at
        // 30 columns it is -2 and the short form is used.
        const int spare = static_cast<int>(room) - static_cast<int>(label.size() + figures.size()) - 2;
        const int width = std::min(kWidestBar, spare);
        if (width >= kNarrowestBar) {
            const int filled = static_cast<int>(fraction * width);
            line = label + "[" + std::string(static_cast<size_t>(filled), '#') +
                   std::string(static_cast<size_t>(width - filled), '-') + "]" + figures;
        } else {
            line = formatted("%.0f%%  %.1f s", std::floor(fraction * 100.0), seconds);
        }
    }
    if (line.size() > room) line.resize(room);
    return line;
}

ProgressBar::ProgressBar(std::FILE* stream, bool enabled)
    : stream_(stream), enabled_(enabled), start_(Clock::now()), lastDrawn_(start_) {}

ProgressBar::~ProgressBar() { finish(); }

void ProgressBar::update(int64_t done, int64_t total, double sampleRate) {
    if (!enabled_) return;
    const Clock::time_point now = Clock::now();
    if (now - start_ < std::chrono::seconds(1)) return;
    // After the first drawing, redraws are at least 100 ms apart, however often the renderer
    // calls.
    if (shown_ && now - lastDrawn_ < std::chrono::milliseconds(100)) return;
    lastDrawn_ = now;
    shown_ = true;
    const std::string line = progressLine(done, total, sampleRate, terminalColumns(stream_));
    // The carriage return and the erase sequence clear the old line, so a shorter text leaves no
    // remains. There is no newline, hence the explicit flush.
    std::fprintf(stream_, "\r\033[K%s", line.c_str());
    std::fflush(stream_);
}

void ProgressBar::finish() {
    if (!shown_) return;
    // Clearing the flag makes a second call, such as the destructor's, do nothing.
    shown_ = false;
    std::fprintf(stream_, "\r\033[K");
    std::fflush(stream_);
}

}  // namespace render
