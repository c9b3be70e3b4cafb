// The sample rates an instance accepts, whichever host format asks.
#pragma once

namespace kzu {

// Largest float rate R whose delay line stays an int32 power of two: trunc(R x 3.1f) + 3 <= 2^30.
constexpr double kMaximumSampleRate = 346368320.0;

// Written so that a NaN fails too.
inline bool acceptableSampleRate(double rate) { return rate > 0.0 && rate <= kMaximumSampleRate; }

}  // namespace kzu
