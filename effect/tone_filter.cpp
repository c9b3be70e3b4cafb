#include "tone_filter.h"

#include <cmath>

#include "echo_constants.h"

namespace tovi {

namespace {

// One-pole coefficient for a corner in Hz at rate r.
float cutoffCoefficient(float cutoff, float r) {
    const float x = cutoff * 6.2831855f / r;
    if (!(x >= 0.0f)) return 0.0f;
    const float c = 1.0f - std::exp(-x);
    return c > 1.0f ? 1.0f : c;
}

}  // namespace

float lowpassCoefficient(float age, float rate) {
    return cutoffCoefficient(kLowpassNewHz * std::pow(kLowpassAgedRatio, age), rate);
}

float highpassCoefficient(float age, float rate) {
    return cutoffCoefficient(kHighpassNewHz * std::exp2(kHighpassAgedOctaves * age), rate);
}

}  // namespace tovi
