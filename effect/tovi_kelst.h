// Tovi Kelst: a tempo-synchronised stereo echo whose saturating feedback loop
// darkens and degrades as "Age" rises. prepare and reset run on whichever
// thread the framework calls them from, never during process.
#pragma once

#include <cstdint>
#include <vector>

#include "echo_engine.h"
#include "echo_loop.h"
#include "parameter_table.h"
#include "plugin.h"

namespace tovi {

// Delay in samples for label index k at tempo B and rate r.
float delayTimeSamples(int32_t k, float tempo, float rate);

// The [7/6] rational tanh, clamped to +-1 past 4.97.
float softClip(float x);

// Coefficient of a one-pole smoother with time constant seconds at rate.
float smoothingCoefficient(float rate, float seconds);

// The delay line for a rate: its length, a power of two of at least 16, and
// the farthest a tap may reach. 64-bit, so a caller sees where int32 ends.
struct DelayLineSize {
    int64_t length;
    int64_t maxDelay;
};
DelayLineSize delayLineSize(double rate);

// What a block's parameters, rate and tempo make of the engine's targets and
// coefficients, and the loop's block values that depend on nothing else.
struct BlockSettings {
    float delayTarget;
    float feedbackTarget;
    float mixTarget;
    float volumeTarget;
    float lowpassCoefficient;
    float highpassCoefficient;
    EchoBlock block;
};

class ToviKelst : public kzu::Plugin, public EchoEngine {
public:
    // baselineOnly keeps this instance on the loop built for every processor
    // of the architecture (the tests' way to run both copies of it).
    explicit ToviKelst(bool baselineOnly = false);
    ~ToviKelst() override;

    void prepare(double sampleRate, int32_t maximumBlockSize) override;
    void reset() override;
    void process(const kzu::ProcessContext& context) override;

    // The engine's other state is the EchoEngine record this class is.
    std::vector<float> delayLine;
    // reset knows no tempo and starts the delay at 120 BPM; the next block,
    // which has the host's tempo, puts it straight on that block's target.
    bool delayJumpPending = false;

private:
    EchoLoop echoLoop;
    // The last block's settings and what they were computed from: the
    // seven value cells, the rate and the tempo, as bits.
    static constexpr int32_t kBlockKeySize = kParameterCount + 2;
    BlockSettings blockSettings = {};
    uint32_t blockSettingsKey[kBlockKeySize] = {};
    bool blockSettingsValid = false;
};

}  // namespace tovi
