// The soft clipper in the feedback loop: Age drives the repeats harder into
// it, and the output is scaled back so that quiet repeats keep their level.
#pragma once

#include "echo_constants.h"
#include "lanes.h"

namespace tovi {

struct Saturator {
    float drive;
    float inverseDrive;
};

// age: 0 to 1.
inline Saturator saturatorFor(float age) {
    const float drive = 1.0f + kDriveWithAge * age;
    return {drive, 1.0f / drive};
}

inline namespace TOVI_ISA {

// The [7/6] rational tanh; past the knee (where it is within 1e-6 of 1) the
// clamp takes over, so the result never leaves [-1, 1].
template <typename T>
inline T saturate(T x) {
    const T q = x * x;
    const T rational = x * (135135.0f + q * (17325.0f + q * (378.0f + q))) /
                       (135135.0f + q * (62370.0f + q * (3150.0f + 28.0f * q)));
    return TOVI_CHOOSE(x > kSaturatorKnee, broadcast(1.0f, x),
                       TOVI_CHOOSE(x < -kSaturatorKnee, broadcast(-1.0f, x), rational));
}

template <typename T>
inline T saturated(const Saturator& saturator, T input) {
    return saturate(saturator.drive * input) * saturator.inverseDrive;
}

}  // namespace TOVI_ISA
}  // namespace tovi
