// A one-line progress bar on standard error, shown only on a terminal and
// only once a render has taken a second, so short renders stay quiet.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>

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

}  // namespace render
