// How the host's tempo becomes a delay: the tempos the echo follows, the one
// it falls back to for any other, and the longest delay the line holds.
#pragma once

namespace tovi {

// Followed only strictly between these; 0, nonsense and no tempo at all
// give the fallback.
constexpr double kSlowestTempo = 1.0;
constexpr double kFastestTempo = 999.0;
constexpr float kFallbackTempo = 120.0f;

// A note value longer than this at a slow tempo is cut to it.
constexpr float kLongestDelaySeconds = 3.05f;

constexpr bool followsTempo(double bpm) { return bpm > kSlowestTempo && bpm < kFastestTempo; }

}  // namespace tovi
