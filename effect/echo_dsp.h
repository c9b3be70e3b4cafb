// The per-sample steps of the echo engine. Single precision on purpose: the
// order of these operations decides the output bits, and all builds agree.
// Each step is written once for any lane type (lanes.h), so the records of
// echo_records.h and the vector loop share it. Like lanes.h, everything here
// lives in a namespace named for the instruction set the including file is
// compiled for (echo_isa.h), so no copy is ever merged with another.
#pragma once

#include <cmath>
#include <cstdint>

#include "echo_isa.h"
#include "lanes.h"

namespace tovi {
inline namespace TOVI_ISA {

// Below lo gives lo, else above hi gives hi; a NaN passes through unchanged.
template <typename T>
inline T limited(T x, float lo, float hi) {
    return x < lo ? broadcast(lo, x) : (x > hi ? broadcast(hi, x) : x);
}

// Covers coefficient of the remaining distance; snaps once within 1e-6.
template <typename T>
inline T smoothingStep(T current, T target, T coefficient) {
    current = current + coefficient * (target - current);
    return magnitude(target - current) < 1e-6f ? target : current;
}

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

// One-pole low-pass step; a high-pass is the input minus this state.
template <typename T>
inline T onePoleStep(T state, T coefficient, T input) {
    return state + coefficient * (input - state);
}

// The [7/6] rational tanh; past +-4.97 (where it is within 1e-6 of 1) the
// clamp takes over, so the result never leaves [-1, 1].
template <typename T>
inline T saturate(T x) {
    const T q = x * x;
    const T rational = x * (135135.0f + q * (17325.0f + q * (378.0f + q))) /
                       (135135.0f + q * (62370.0f + q * (3150.0f + 28.0f * q)));
    return x > 4.97f ? broadcast(1.0f, x) : (x < -4.97f ? broadcast(-1.0f, x) : rational);
}

}  // namespace TOVI_ISA
}  // namespace tovi
