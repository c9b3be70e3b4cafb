// Decides how much of the sound after the input's end is worth keeping.
// Feed it the tail block by block; it answers how many frames may be written
// now (up to the last one above the threshold) and when to stop: after a
// silence longer than any echo gap, or at the cap. Frames after the last
// audible one are never written.
#pragma once

#include <cstdint>

namespace render {

class TailGate {
public:
    TailGate(int64_t silenceFrames, int64_t capFrames, float threshold)
        : silenceFrames_(silenceFrames), capFrames_(capFrames), threshold_(threshold) {}

    // One block of count interleaved frames of channels samples each.
    // Answers how many frames before and including this block may be written
    // (those held back earlier first); the rest stay held back. Frames past
    // the cap are not taken.
    int64_t add(const float* interleaved, int64_t count, int channels);

    bool finished() const { return seen_ >= capFrames_ || held_ >= silenceFrames_; }
    int64_t seen() const { return seen_; }
    // Frames still held back: silence that will not be written.
    int64_t held() const { return held_; }

private:
    int64_t silenceFrames_;
    int64_t capFrames_;
    float threshold_;
    int64_t seen_ = 0;
    int64_t held_ = 0;
};

}  // namespace render
