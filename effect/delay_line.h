// The delay line: a power-of-two ring of samples, read by the taps with
// linear interpolation and written once a frame with the mono input plus the
// fed-back repeats.
#pragma once

#include <cstdint>

#include "echo_constants.h"
#include "lanes.h"

namespace tovi {

// The line for a rate: its length, a power of two of at least 16, and the
// farthest a tap may reach. 64-bit, so a caller sees where int32 ends.
struct DelayLineSize {
    int64_t length;
    int64_t maxDelay;
};
DelayLineSize delayLineSize(double rate);

inline namespace TOVI_ISA {

// The line delayed by t samples from the write position, linearly
// interpolated between the samples written n and n + 1 ago, where every
// sample a tap can reach was written since the last reset.
inline float readWrittenLine(const float* line, int32_t write, int32_t mask, float t) {
    const int32_t n = static_cast<int32_t>(t);
    const float f = t - static_cast<float>(n);
    const int32_t i0 = (write - n) & mask;
    const int32_t i1 = (i0 - 1) & mask;
    return line[i0] + f * (line[i1] - line[i0]);
}

// The same read where only the last `fresh` samples were written since the
// last reset: anything older reads as silence, so a reset forgets the line
// without clearing it (which would cost one block the whole line's length).
inline float readLine(const float* line, int32_t write, int32_t mask, float t, int32_t fresh) {
    const int32_t n = static_cast<int32_t>(t);
    if (__builtin_expect(n < fresh, 1)) return readWrittenLine(line, write, mask, t);
    const float f = t - static_cast<float>(n);
    const float newer = n == fresh ? line[(write - n) & mask] : 0.0f;
    return newer + f * (0.0f - newer);
}

// Samples written since the last reset once `frames` more are, counted only
// as far as matters: no read reaches back further than maxDelay.
inline int32_t freshAfter(int32_t fresh, int32_t frames, int32_t maxDelay) {
    return frames < maxDelay - fresh ? fresh + frames : maxDelay;
}

// Not a number, infinite, or below the silence floor in magnitude: 0. Two
// tests of the magnitude, one result, no branch.
template <typename T>
inline T sanitized(T x) {
    const T size = magnitude(x);
    return TOVI_CHOOSE((size >= kSilenceFloor) & (size <= kLargestFloat), x, broadcast(0.0f, x));
}

// The dry input as the line and the duck follower hear it.
template <typename T>
inline T monoOf(T left, T right) {
    return (left + right) * 0.5f;
}

// What the line takes: the mono input and both repeats, each returned at
// kTapReturn times the feedback. Taken before the lo-fi stage, so quantising
// never enters the loop; a bad sample must not circulate.
template <typename T>
inline T lineInput(T mono, T wetLeft, T wetRight, T feedback) {
    return sanitized(mono + kTapReturn * (wetLeft + wetRight) * feedback);
}

}  // namespace TOVI_ISA
}  // namespace tovi
