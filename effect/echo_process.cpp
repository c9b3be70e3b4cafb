// The echo, one block at a time, on the audio thread: no allocation, no lock,
// no system call. Here the block updates: every exponential and parameter
// mapping happens once per block, then the loop of echo_loop.cpp (the copy
// this instance chose) renders the samples, handed the engine's record and
// its line as they are. Single precision throughout.
#include <cmath>
#include <cstring>

#include "echo_loop.h"
#include "gain_mapping.h"
#include "tempo_rule.h"
#include "tovi_kelst.h"

namespace tovi {

namespace {

// Hosts that run without a tempo report 0 or nonsense.
float blockTempo(double tempo) {
    return followsTempo(tempo) ? static_cast<float>(tempo) : kFallbackTempo;
}

// Everything the block updates derive from the seven parameters, the rate
// and the tempo: the maths calls of a block.
BlockSettings settingsFor(const float plain[kParameterCount], float r, float tempo) {
    BlockSettings settings;
    const int32_t k = static_cast<int32_t>(std::lround(plain[kTime]));
    settings.delayTarget = delayTimeSamples(k, tempo, r);
    settings.feedbackTarget = percentGain(plain[kFeedback]);
    settings.mixTarget = percentGain(plain[kMix]);
    settings.volumeTarget = decibelGain(plain[kVolume]);

    const float age = percentGain(plain[kAge]);
    settings.lowpassCoefficient = lowpassCoefficient(age, r);
    settings.highpassCoefficient = highpassCoefficient(age, r);

    EchoBlock& b = settings.block;
    b.saturator = saturatorFor(age);
    b.loFi = loFiFor(age, r);
    b.wobble = wobbleDepthFor(percentGain(plain[kWobble]), r);
    b.duckDepth = duckDepthFor(percentGain(plain[kDuck]));
    return settings;
}

uint32_t bitsOf(float x) {
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

}  // namespace

void ToviKelst::newBlockSettings(const uint32_t key[kBlockKeySize], float r, float tempo) {
    float plain[kParameterCount];
    for (int32_t i = 0; i < kParameterCount; ++i) {
        float cell;
        std::memcpy(&cell, &key[i], sizeof cell);
        plain[i] = parameters[static_cast<size_t>(i)].toPlain(cell);
    }
    blockSettings = settingsFor(plain, r, tempo);
    std::memcpy(blockSettingsKey, key, sizeof blockSettingsKey);
    blockSettingsValid = true;
}

void ToviKelst::takeBlockSettings() {
    delaySmoother.target = blockSettings.delayTarget;
    // Without this the first echoes after a reset would glide in from the
    // delay of 120 BPM: early or late, and bent in pitch.
    if (delayJumpPending) {
        delaySmoother.current = delaySmoother.target;
        delayJumpPending = false;
    }
    feedbackSmoother.target = blockSettings.feedbackTarget;
    mixSmoother.target = blockSettings.mixTarget;
    volumeSmoother.target = blockSettings.volumeTarget;
    lowpassLeft.coefficient = blockSettings.lowpassCoefficient;
    lowpassRight.coefficient = blockSettings.lowpassCoefficient;
    highpassLeft.coefficient = blockSettings.highpassCoefficient;
    highpassRight.coefficient = blockSettings.highpassCoefficient;

    EchoBlock& b = blockSettings.block;
    // Taps are limited to [1, maxDelay - 2], then once more to [1, maxDelay].
    // The second pass only matters when maxDelay - 2 is below 1, and then
    // every tap ends at 1: one pass with this bound gives the same result.
    const float upperTapLimit = static_cast<float>(maxDelay - 2);
    b.tapLimit = upperTapLimit >= 1.0f ? upperTapLimit : 1.0f;
    b.farTapsApart =
        static_cast<int64_t>(maxDelay) + 1 + kEchoChunk <= static_cast<int64_t>(delayMask) + 1;
}

void ToviKelst::process(const kzu::ProcessContext& context) {
    // Each value cell is read once. When no cell, the rate and the tempo has
    // changed a bit since the last block, every maths call of the block
    // would repeat on the same operands: the last results stand.
    uint32_t key[kBlockKeySize];
#pragma GCC unroll 16
    for (int32_t i = 0; i < kParameterCount; ++i)
        key[i] = bitsOf(values[static_cast<size_t>(i)]->load(std::memory_order_relaxed));
    const float r = static_cast<float>(context.sampleRate);
    const float tempo = blockTempo(context.tempo);
    key[kParameterCount] = bitsOf(r);
    key[kParameterCount + 1] = bitsOf(tempo);
    const bool changed = !blockSettingsValid || std::memcmp(key, blockSettingsKey, sizeof key) != 0;
    if (changed) newBlockSettings(key, r, tempo);
    // The engine keeps the settings it took until they change, or until a
    // reset (prepare's too, which may also move the line's bounds) puts its
    // own targets in: delayJumpPending marks every reset.
    if (changed || delayJumpPending) takeBlockSettings();

    const int32_t frames = context.numFrames;
    if (frames < 1) return;

    // With one channel the right side reads and writes the left one.
    EchoChannels io;
    float* const* inputs = context.numInputs >= 1 ? context.inputs : nullptr;
    io.inLeft = inputs != nullptr ? inputs[0] : nullptr;
    io.inRight = inputs != nullptr ? (context.numInputs >= 2 ? inputs[1] : inputs[0]) : nullptr;
    float* const* outputs = context.numOutputs >= 1 ? context.outputs : nullptr;
    io.outLeft = outputs != nullptr ? outputs[0] : nullptr;
    io.outRight =
        outputs != nullptr ? (context.numOutputs >= 2 ? outputs[1] : outputs[0]) : nullptr;
    io.frames = frames;

    echoLoop(*this, delayLine.data(), blockSettings.block, io);
}

}  // namespace tovi
