// Ducking: an envelope follower on the dry input (fast attack, slow release)
// lowers the echo while the player plays and lets it bloom in the gaps.
#pragma once

#include <cmath>

#include "echo_constants.h"
#include "lanes.h"

namespace tovi {

struct DuckFollower {
    float attack = 0.0f;  // coefficients per sample
    float release = 0.0f;
    float envelope = 0.0f;  // of the mono input

    void prepare(float rate) {
        attack = 1.0f - std::exp(-1.0f / (rate * kDuckAttackSeconds));
        release = 1.0f - std::exp(-1.0f / (rate * kDuckReleaseSeconds));
    }
    void reset() { envelope = 0.0f; }
};

// duck: the control as a fraction, 0 to 1. Negative: it takes gain away.
inline float duckDepthFor(float duck) { return duck * -kDuckDeepest; }

inline namespace TOVI_ISA {

// The envelope after this frame's mono input.
inline float follow(DuckFollower& follower, float mono) {
    const float e = std::fabs(mono);
    // Both candidate steps, then the choice: the comparison runs beside the
    // arithmetic instead of ahead of it.
    const float distance = e - follower.envelope;
    const float rising = follower.envelope + follower.attack * distance;
    const float falling = follower.envelope + follower.release * distance;
    float envelope = e > follower.envelope ? rising : falling;
    // One bad input sample would otherwise leave the envelope NaN (or
    // infinite) for good, and with it every later output, even at Duck 0.
    // Rare, so a branch, which keeps the test off the chain.
    const float size = std::fabs(envelope);
    if (__builtin_expect(!((size >= kSilenceFloor) & (size <= kLargestFloat)), 0)) envelope = 0.0f;
    follower.envelope = envelope;
    return envelope;
}

// The echo's gain for an envelope: 1 in silence, down to 1 + depth once the
// envelope reaches 1 / kDuckEnvelopeGain.
template <typename T>
inline T ducking(float depth, T envelope) {
    return 1.0f + depth * limited(kDuckEnvelopeGain * envelope, 0.0f, 1.0f);
}

}  // namespace TOVI_ISA
}  // namespace tovi
