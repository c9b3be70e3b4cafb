/*
 * Scans each block backwards for its last audible frame and carries the silence after it in held_,
 * so a gap is released once sound follows.
 */
#include "tail_gate.h"

#include <cmath>

namespace render {

int64_t TailGate::add(const float* interleaved, int64_t count, int channels) {
    if (count > capFrames_ - seen_) count = capFrames_ - seen_;
    int64_t lastAudible = -1;
    for (int64_t frame = count - 1; frame >= 0 && lastAudible < 0; --frame) {
        for (int channel = 0; channel < channels; ++channel) {
            const float sample = interleaved[frame * channels + channel];
            // A non-finite sample is no silence: let the listener hear the fault.
            if (!(std::fabs(sample) <= threshold_)) {
                lastAudible = frame;
                break;
            }
        }
    }
    seen_ += count;
    if (lastAudible < 0) {
        held_ += count;
        return 0;
    }
    // With 100 held and frame 9 of 50 the last audible, 110 are released and 40 stay held.
    const int64_t release = held_ + lastAudible + 1;
    held_ = count - lastAudible - 1;
    return release;
}

}  // namespace render
