// Small value types of the echo engine. Single precision on purpose: the
// order of these operations decides the output bits, and all builds agree.
#pragma once

#include <cmath>
#include <cstdint>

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
        current = current + coefficient * (target - current);
        if (std::fabs(target - current) < 1e-6f) current = target;
        return current;
    }
};

struct Modulator {
    float frequency = 1.0f;
    float increment = 1.0f / 44100.0f;
    float phase = 0.0f;

    float next() {
        const float b = 1.0f - 2.0f * (phase - std::floor(phase));
        const float out = 4.0f * b * (1.0f - std::fabs(b));
        phase = phase + increment;
        if (phase >= 1.0f) phase = phase - 1.0f;
        return out;
    }
};

}  // namespace tovi
