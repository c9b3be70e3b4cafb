// A glide of one control towards its block's target: the delay (in samples,
// slowly, so a tempo change bends the pitch like tape) and feedback, mix and
// volume (quickly, against zipper noise).
#pragma once

#include "echo_constants.h"
#include "lanes.h"

namespace tovi {

// Coefficient of a one-pole glide with a time constant of seconds at rate.
float smoothingCoefficient(float rate, float seconds);

struct Smoother {
    float current = 0.0f;
    float target = 0.0f;
    float coefficient = 1.0f;

    void prepare(float rate, float seconds) { coefficient = smoothingCoefficient(rate, seconds); }
    // Straight to a value, no glide.
    void jumpTo(float value) { current = target = value; }
};

inline namespace TOVI_ISA {

// Covers coefficient of the remaining distance; lands once within kGlideSnap.
// Near its target a step can be smaller than half the spacing of floats at
// the value (a long delay: 7 samples short after 120 to 100 BPM); adding it
// would change nothing and the glide would stall short. It moves on by the
// smallest step instead, never larger than its own, and lands exactly.
template <typename T>
inline T smoothingStep(T current, T target, T coefficient) {
    T next = current + coefficient * (target - current);
    next = magnitude(target - next) < kGlideSnap ? target : next;
    const auto stalled = (next == current) & (current != target);
    return stalled ? nextTowards(current, target) : next;
}

// One frame of the glide: the value for this frame. A glide that has landed
// stays (the step would give the target again), which spares the step.
inline float glide(Smoother& smoother) {
    if (smoother.current == smoother.target)
        smoother.current = smoother.target;
    else
        smoother.current = smoothingStep(smoother.current, smoother.target, smoother.coefficient);
    return smoother.current;
}

}  // namespace TOVI_ISA
}  // namespace tovi
