// The echo engine's state from block to block, all but the delay line: one
// plain record, so the loop takes it in and gives it back as one copy. The
// line stays with the plug-in (copying a std::vector would allocate). The
// initial values are placeholders: prepare and reset set them all.
#pragma once

#include <cstdint>

#include "echo_records.h"

namespace tovi {

struct EchoEngine {
    int32_t delayMask = 0;  // the line's length minus one
    int32_t maxDelay = 0;   // the farthest a tap may reach, in samples
    int32_t writeIndex = 0;
    OnePole lowpassLeft;
    OnePole lowpassRight;
    OnePole highpassLeft;  // its state is subtracted from the tap
    OnePole highpassRight;
    Modulator slowModulator;
    Modulator fastModulator;
    Smoother delaySmoother;  // in samples
    Smoother mixSmoother;
    Smoother feedbackSmoother;
    Smoother volumeSmoother;  // linear gain
    float duckAttack = 0.0f;
    float duckRelease = 0.0f;
    float duckEnvelope = 0.0f;  // of the mono input
    float holdPhase = 1.0f;     // of the lo-fi sample-and-hold
    float heldLeft = 0.0f;
    float heldRight = 0.0f;
};

}  // namespace tovi
