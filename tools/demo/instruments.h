// The demo's instruments, synthesised in code so the demo needs no sound
// files: a plucked string and a small drum kit. Each adds one note into a
// stereo buffer pair; everything is deterministic, so every run and every
// machine writes the same demo.
#pragma once

#include <cstdint>
#include <vector>

namespace demo {

struct StereoBuffer {
    std::vector<float> left;
    std::vector<float> right;
    int64_t frames() const { return static_cast<int64_t>(left.size()); }
};

// pan: -1 left, 0 centre, +1 right.
void addPluck(StereoBuffer& buffer, int64_t start, double sampleRate, double frequency, float level,
              float pan, uint32_t seed);
void addKick(StereoBuffer& buffer, int64_t start, double sampleRate, float level);
void addSnare(StereoBuffer& buffer, int64_t start, double sampleRate, float level, uint32_t seed);
void addHat(StereoBuffer& buffer, int64_t start, double sampleRate, float level, uint32_t seed);

}  // namespace demo
