// A one-line progress bar on standard error, shown only on a terminal and
// only once a render has taken a second, so short renders stay quiet. The
// line is cut to the terminal's width at every redraw, so it never wraps,
// even while the window is resized.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace render {

class ProgressBar {
public:
    ProgressBar(std::FILE* stream, bool enabled);
    ~ProgressBar();

    // done of total frames; total 0 means "ringing out", length unknown.
    void update(int64_t done, int64_t total, double sampleRate);
    // Removes the bar, so the summary starts on a clean line.
    void finish();

private:
    using Clock = std::chrono::steady_clock;
    std::FILE* stream_;
    bool enabled_;
    bool shown_ = false;
    Clock::time_point start_;
    Clock::time_point lastDrawn_;
};

// The bar's text for a terminal of the given width: shorter than the width
// (a full line would wrap on some terminals), the bar itself shrinking first.
std::string progressLine(int64_t done, int64_t total, double sampleRate, int columns);

}  // namespace render
