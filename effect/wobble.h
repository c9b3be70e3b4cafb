// The wobble: two sine-like modulators, a slow drift and a fast flutter, that
// move the two taps in opposite directions around the glided delay.
#pragma once

#include "echo_constants.h"
#include "lanes.h"

namespace tovi {

struct Modulator {
    float increment = 0.0f;  // of the phase, per sample
    float phase = 0.0f;

    void prepare(float rate, float hertz) {
        increment = limited(hertz / rate, 0.0f, kLargestPhaseStep);
    }
    void reset(float startPhase) { phase = startPhase; }
};

// How far each modulator moves a tap at its peak, in samples.
struct WobbleDepth {
    float slow;
    float fast;
};

// wobble: the control as a fraction, 0 to 1.
inline WobbleDepth wobbleDepthFor(float wobble, float rate) {
    return {rate * kSlowWobbleSeconds * wobble, rate * kFastWobbleSeconds * wobble};
}

inline namespace TOVI_ISA {

// 0, +1, 0, -1, 0 at phases 0, 0.25, 0.5, 0.75, 1: two parabolas, sine-like.
// A phase never goes below 0: it starts at 0 or 0.3, grows by an increment of
// 0 to 0.5 and loses 1 once past 1, so its floor is its truncation.
template <typename T>
inline T parabolicSine(T phase) {
    const T b = 1.0f - 2.0f * fraction(phase);
    return 4.0f * b * (1.0f - magnitude(b));
}

template <typename T>
inline T advancePhase(T phase, T increment) {
    phase = phase + increment;
    return phase >= 1.0f ? phase - 1.0f : phase;
}

// This frame's value; the phase moves on to the next frame's.
inline float wobble(Modulator& modulator) {
    const float value = parabolicSine(modulator.phase);
    modulator.phase = advancePhase(modulator.phase, modulator.increment);
    return value;
}

// Left adds the wobble, right subtracts it, both around the delay plus the
// full depth (so neither reaches below the delay's own setting); both stay
// within [1, tapLimit]. One frame (float) or a group (Wide), same operations.
template <typename T>
inline void wobbledTaps(T delay, T slowSine, T fastSine, const WobbleDepth& depth, float tapLimit,
                        T& left, T& right) {
    const T base = delay + depth.slow + depth.fast;
    const T slow = depth.slow * slowSine;
    const T fast = depth.fast * fastSine;
    left = limited(base + slow + fast, 1.0f, tapLimit);
    right = limited(base - slow - fast, 1.0f, tapLimit);
}

}  // namespace TOVI_ISA
}  // namespace tovi
