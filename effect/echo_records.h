// The records of the echo engine's state: filter sections, smoothers and
// wobble oscillators, each with its per-sample step. The steps are compiled
// for the baseline instruction set only: the loop, built for wider units as
// well, uses these records' fields but never their steps (it runs its own
// copies of echo_dsp.h on the fields).
#pragma once

#include "echo_dsp.h"

namespace tovi {

struct OnePole {
    float coefficient = 1.0f;
    float state = 0.0f;
};

struct Smoother {
    float current = 0.0f;
    float target = 0.0f;
    float coefficient = 1.0f;

    float next() {
        current = smoothingStep(current, target, coefficient);
        return current;
    }
};

struct Modulator {
    float frequency = 1.0f;
    float increment = 1.0f / 44100.0f;
    float phase = 0.0f;

    // The output belongs to the phase before the advance.
    float next() {
        const float out = parabolicSine(phase);
        phase = advancePhase(phase, increment);
        return out;
    }
};

}  // namespace tovi
