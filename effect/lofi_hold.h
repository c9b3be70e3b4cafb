// The worn converter on the way out: above 60 % Age the repeats are quantised
// to fewer bits and held at a lower rate, both worse as Age rises. It sits
// after the line's input, so its grain never feeds back.
#pragma once

#include <cmath>

#include "echo_constants.h"
#include "lanes.h"

namespace tovi {

struct LoFi {
    float amount;  // 0 below the threshold: the stage is off
    float step;    // of the quantiser
    float inverseStep;
    float holdIncrement;  // of the hold phase, per sample
};

// age: 0 to 1.
inline LoFi loFiFor(float age, float rate) {
    LoFi loFi;
    loFi.amount = limited((age - kLoFiFromAge) / kLoFiAgeSpan, 0.0f, 1.0f);
    const float levels = std::exp2(kLoFiNewBits - kLoFiBitsLost * loFi.amount);
    loFi.step = 2.0f / levels;
    loFi.inverseStep = 1.0f / loFi.step;
    loFi.holdIncrement =
        limited((kLoFiNewHoldHz - kLoFiHoldHzLost * loFi.amount) / rate, 0.0f, 1.0f);
    return loFi;
}

struct LoFiHold {
    float phase = 1.0f;
    float left = 0.0f;
    float right = 0.0f;

    // A full phase: the first sample after a reset takes a fresh value.
    void reset() {
        phase = 1.0f;
        left = 0.0f;
        right = 0.0f;
    }
};

inline namespace TOVI_ISA {

// Off, the stage waits with a full phase, as a reset leaves it: switching it
// on takes a fresh value at once, not one held since it was last on.
inline void rest(LoFiHold& held) { held.phase = 1.0f; }

inline float quantised(const LoFi& loFi, float x) {
    return loFi.step * std::floor(x * loFi.inverseStep + 0.5f);
}

// One frame: when the hold phase completes, take both sides afresh; either
// way both sides become the held values.
inline void hold(LoFiHold& held, const LoFi& loFi, float& left, float& right) {
    held.phase += loFi.holdIncrement;
    if (held.phase >= 1.0f) {
        held.phase -= 1.0f;
        held.left = quantised(loFi, left);
        held.right = quantised(loFi, right);
    }
    left = held.left;
    right = held.right;
}

}  // namespace TOVI_ISA
}  // namespace tovi
