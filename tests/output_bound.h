// The loudest sample the echo can put out for a given input sample. The
// saturator keeps each wet signal within 1/drive, the lo-fi stage adds at most
// half a step (1/1024) and only runs at drives above 1.72, so a wet signal
// stays within 1; the dry and wet gains never exceed 1, the duck gain never
// exceeds 1, and the volume never exceeds +6 dB.
#pragma once

#include <cmath>

namespace echotest {

// 10^(6/20), the gain of Volume at its top.
constexpr float kLoudestVolume = 1.9952624f;

// A few parts per million of headroom for the rounding of the gain products.
inline float outputBound(float input) { return kLoudestVolume * (std::fabs(input) + 1.0f) * 1.00001f; }

}  // namespace echotest
