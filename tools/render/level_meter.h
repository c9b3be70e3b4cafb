// Peak and RMS of everything that passed, over all channels, and the texts
// the tools print levels and numbers in.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

namespace render {

class LevelMeter {
public:
    void add(const float* samples, int64_t count) {
        for (int64_t i = 0; i < count; ++i) {
            const double value = samples[i];
            const double magnitude = std::fabs(value);
            if (magnitude > peak_) peak_ = magnitude;
            sumOfSquares_ += value * value;
        }
        samples_ += count;
    }

    double peak() const { return peak_; }
    double rms() const {
        return samples_ > 0 ? std::sqrt(sumOfSquares_ / static_cast<double>(samples_)) : 0.0;
    }

private:
    double peak_ = 0.0;
    double sumOfSquares_ = 0.0;
    int64_t samples_ = 0;
};

// "-6.0 dBFS", or "-inf dBFS" for silence.
std::string decibelsText(double level);

// A number as printf's %g writes it: "120", "0.5", "1e+06".
std::string numberText(double value);

}  // namespace render
