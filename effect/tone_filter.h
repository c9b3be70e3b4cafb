// The tone of the repeats: on each side a one-pole high-pass, then a one-pole
// low-pass, whose corners close in as Age rises (the tape wears).
#pragma once

#include "lanes.h"

namespace tovi {

struct OnePole {
    float coefficient = 1.0f;
    float state = 0.0f;

    void reset() { state = 0.0f; }
};

// The block's coefficients for an age from 0 to 1 at rate.
float lowpassCoefficient(float age, float rate);
float highpassCoefficient(float age, float rate);

inline namespace TOVI_ISA {

// One-pole low-pass step; a high-pass is the input minus this state.
template <typename T>
inline T onePoleStep(T state, T coefficient, T input) {
    return state + coefficient * (input - state);
}

// The section's low-pass output, which is its new state.
inline float lowpassed(OnePole& section, float input) {
    section.state = onePoleStep(section.state, section.coefficient, input);
    return section.state;
}

// High-pass (the input minus a one-pole), then low-pass.
inline float toned(OnePole& highpass, OnePole& lowpass, float input) {
    return lowpassed(lowpass, input - lowpassed(highpass, input));
}

}  // namespace TOVI_ISA
}  // namespace tovi
