// The echo engine's state from block to block, all but the delay line: its
// units in one plain record, which every loop works on where it lies. The
// line stays with the plug-in, beside it. The initial values are
// placeholders: prepare and reset set them.
#pragma once

#include <cstdint>

#include "delay_line.h"
#include "duck_follower.h"
#include "lofi_hold.h"
#include "smoother.h"
#include "tone_filter.h"
#include "wobble.h"

namespace tovi {

struct EchoEngine {
    int32_t delayMask = 0;  // the line's length minus one
    int32_t maxDelay = 0;   // the farthest a tap may reach, in samples
    int32_t writeIndex = 0;
    int32_t fresh = 0;       // samples written since the last reset, up to maxDelay
    Smoother delaySmoother;  // in samples
    Smoother feedbackSmoother;
    Smoother mixSmoother;
    Smoother volumeSmoother;  // linear gain
    Modulator slowModulator;
    Modulator fastModulator;
    OnePole highpassLeft;  // its state is subtracted from the tap
    OnePole lowpassLeft;
    OnePole highpassRight;
    OnePole lowpassRight;
    DuckFollower duck;
    LoFiHold loFiHold;
};

}  // namespace tovi
