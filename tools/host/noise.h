// Deterministic white noise for test signals: xorshift32, with 24 random bits
// scaled exactly, so every architecture makes the same samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kzuhost {

class Noise {
public:
    explicit Noise(uint32_t seed) : state_(seed != 0 ? seed : 1u) {}

    uint32_t nextBits() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    // [0, 1).
    float unit() { return unitOf(nextBits()); }
    // [-amplitude, amplitude).
    float next(float amplitude) { return (2.0f * unit() - 1.0f) * amplitude; }

    // The top 24 of 32 random bits as a number in [0, 1).
    static float unitOf(uint32_t bits) { return static_cast<float>(bits >> 8) * (1.0f / 16777216.0f); }

private:
    uint32_t state_;
};

inline std::vector<float> noise(size_t frames, float level, uint32_t seed) {
    std::vector<float> samples(frames);
    Noise source(seed);
    for (float& sample : samples) sample = source.next(level);
    return samples;
}

}  // namespace kzuhost
