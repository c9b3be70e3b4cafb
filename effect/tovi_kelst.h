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
    // The tests choose another path than the fastest to compare the loops.
    explicit ToviKelst(EchoPath path = EchoPath::Fastest);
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
    // Out of line, both, so the usual block (nothing changed) needs none of
    // their registers: the settings from the key's cells, rate and tempo;
    // then into the engine the targets, the filters' coefficients and the
    // loop's block values (with the tap bounds of the line as it is).
    __attribute__((noinline)) void newBlockSettings(const uint32_t key[], float r, float tempo);
    __attribute__((noinline)) void takeBlockSettings();

    EchoLoop echoLoop;
    // The last block's settings and what they were computed from: the
    // seven value cells, the rate and the tempo, as bits.
    static constexpr int32_t kBlockKeySize = kParameterCount + 2;
    BlockSettings blockSettings = {};
    uint32_t blockSettingsKey[kBlockKeySize] = {};
    bool blockSettingsValid = false;
};

}  // namespace tovi
