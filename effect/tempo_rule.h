// How the host's tempo becomes a delay: the tempos the echo follows, the one
// it falls back to for any other, and the longest delay the line holds.
#pragma once

#include <algorithm>
#include <cstdint>

#include "rhythm_table.h"

namespace tovi {

// Followed only strictly between these; 0, nonsense and no tempo at all
// give the fallback.
constexpr double kSlowestTempo = 1.0;
constexpr double kFastestTempo = 999.0;
constexpr float kFallbackTempo = 120.0f;

// A note value longer than this at a slow tempo is cut to it.
constexpr float kLongestDelaySeconds = 3.05f;

constexpr bool followsTempo(double bpm) { return bpm > kSlowestTempo && bpm < kFastestTempo; }

// Seconds of label k at the tempo, before the line's limits. The echo's delay
// bits depend on this exact float expression.
inline float noteSeconds(int32_t k, float tempo) {
    return k <= kSlap ? kSlapSeconds
                      : kRhythms[std::min(k, kRhythmCount - 1)].quarterNotes * 60.0f / tempo;
}

}  // namespace tovi
