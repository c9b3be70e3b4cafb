// The echo, one block at a time, on the audio thread: no allocation, no lock,
// no system call. Every exponential and parameter mapping happens once per
// block; the loop keeps the engine state in locals and writes it back at the
// end. Single precision throughout, in the order written: that order decides
// the output bits, and all builds must agree.
#include <cmath>

#include "tovi_kelst.h"

namespace tovi {

float softClip(float x) { return saturate(x); }

namespace {

// One-pole coefficient for a cutoff in Hz at rate r.
float cutoffCoefficient(float cutoff, float r) {
    const float x = cutoff * 6.2831855f / r;
    if (!(x >= 0.0f)) return 0.0f;
    const float c = 1.0f - std::exp(-x);
    return c > 1.0f ? 1.0f : c;
}

// Hosts that run without a tempo report 0 or nonsense; 120 is the fallback.
float blockTempo(double tempo) {
    return tempo > 1.0 && tempo < 999.0 ? static_cast<float>(tempo) : 120.0f;
}

float flushTiny(float x) { return std::fabs(x) < 1e-15f ? 0.0f : x; }

// The line delayed by t samples, linearly interpolated between the samples
// written n and n + 1 ago. t is first limited to [1, tapLimit].
inline float readTap(const float* line, int32_t write, int32_t mask, float t, float tapLimit) {
    t = t < 1.0f ? 1.0f : (t > tapLimit ? tapLimit : t);
    const int32_t n = static_cast<int32_t>(t);
    const float f = t - static_cast<float>(n);
    const int32_t i0 = (write - n) & mask;
    const int32_t i1 = (i0 - 1) & mask;
    return line[i0] + f * (line[i1] - line[i0]);
}

}  // namespace

void ToviKelst::process(const kzu::ProcessContext& context) {
    const float plainVolume = plainValue(kVolume);
    const float plainTime = plainValue(kTime);
    const float plainFeedback = plainValue(kFeedback);
    const float plainMix = plainValue(kMix);
    const float plainAge = plainValue(kAge);
    const float plainWobble = plainValue(kWobble);
    const float plainDuck = plainValue(kDuck);

    const float r = static_cast<float>(context.sampleRate);
    const float tempo = blockTempo(context.tempo);
    const float a = plainAge * 0.01f;

    const int32_t k = static_cast<int32_t>(std::lround(plainTime));
    delaySmoother.target = delayTimeSamples(k, tempo, r);
    feedbackSmoother.target = plainFeedback * 0.01f;
    mixSmoother.target = plainMix * 0.01f;
    volumeSmoother.target = std::pow(10.0f, plainVolume * 0.05f);

    const float lowpassCoefficient = cutoffCoefficient(12000.0f * std::pow(0.18333334f, a), r);
    const float highpassCoefficient = cutoffCoefficient(40.0f * std::exp2(3.0f * a), r);
    lowpassLeft.coefficient = lowpassCoefficient;
    lowpassRight.coefficient = lowpassCoefficient;
    highpassLeft.coefficient = highpassCoefficient;
    highpassRight.coefficient = highpassCoefficient;

    const float drive = 1.0f + 1.2f * a;
    const float inverseDrive = 1.0f / drive;
    const float m = limited((a - 0.6f) / 0.4f, 0.0f, 1.0f);
    const float levels = std::exp2(16.0f - 6.0f * m);
    const float step = 2.0f / levels;
    const float inverseStep = 1.0f / step;
    const float holdIncrement = limited((26000.0f - 12000.0f * m) / r, 0.0f, 1.0f);
    const float w = plainWobble * 0.01f;
    const float d1 = r * 0.006f * w;
    const float d2 = r * 0.0003f * w;
    const float duckDepth = plainDuck * 0.01f * -0.9f;
    const float upperTapLimit = static_cast<float>(maxDelay - 2);
    // Taps are limited to [1, upper tap limit], then once more to [1, maxDelay].
    // The second pass only matters when the upper limit is below 1, and then
    // every tap ends at 1: one pass with this bound gives the same result.
    const float tapLimit = upperTapLimit >= 1.0f ? upperTapLimit : 1.0f;

    const int32_t frames = context.numFrames;
    if (frames < 1) return;

    // A missing input reads as silence, a missing output is skipped; with one
    // channel the right side reads and writes the left one.
    float* const* inputs = context.numInputs >= 1 ? context.inputs : nullptr;
    const float* inLeft = inputs != nullptr ? inputs[0] : nullptr;
    const float* inRight =
        inputs != nullptr ? (context.numInputs >= 2 ? inputs[1] : inputs[0]) : nullptr;
    float* const* outputs = context.numOutputs >= 1 ? context.outputs : nullptr;
    float* outLeft = outputs != nullptr ? outputs[0] : nullptr;
    float* outRight =
        outputs != nullptr ? (context.numOutputs >= 2 ? outputs[1] : outputs[0]) : nullptr;

    // The loop keeps its state in locals (the line store could alias any
    // member) and runs the left and right sides as the two lanes of a Pair,
    // the four smoothers as the lanes of a Quad.
    float* const line = delayLine.data();
    const int32_t mask = delayMask;
    int32_t write = writeIndex;
    Quad smooth = {delaySmoother.current, feedbackSmoother.current, mixSmoother.current,
                   volumeSmoother.current};
    const Quad smoothTarget = {delaySmoother.target, feedbackSmoother.target, mixSmoother.target,
                               volumeSmoother.target};
    const Quad smoothCoefficient = {delaySmoother.coefficient, feedbackSmoother.coefficient,
                                    mixSmoother.coefficient, volumeSmoother.coefficient};
    Pair wobblePhase = {slowModulator.phase, fastModulator.phase};
    const Pair wobbleIncrement = {slowModulator.increment, fastModulator.increment};
    Pair high = {highpassLeft.state, highpassRight.state};
    Pair low = {lowpassLeft.state, lowpassRight.state};
    const Pair highCoefficient = {highpassLeft.coefficient, highpassRight.coefficient};
    const Pair lowCoefficient = {lowpassLeft.coefficient, lowpassRight.coefficient};
    const float attack = duckAttack;
    const float release = duckRelease;
    float envelope = duckEnvelope;
    float phase = holdPhase;
    Pair held = {heldLeft, heldRight};

    for (int32_t i = 0; i < frames; ++i) {
        const float xL = inLeft != nullptr ? inLeft[i] : 0.0f;
        const float xR = inRight != nullptr ? inRight[i] : 0.0f;

        smooth = smoothingStep(smooth, smoothTarget, smoothCoefficient);
        const float D = smooth[0];
        const Pair wobble = parabolicSine(wobblePhase);  // slow, fast
        wobblePhase = advancePhase(wobblePhase, wobbleIncrement);

        // Left adds the wobble, right subtracts it.
        const float base = D + d1 + d2;
        const float slow = d1 * wobble[0];
        const float fast = d2 * wobble[1];
        const Pair v = {readTap(line, write, mask, base + slow + fast, tapLimit),
                        readTap(line, write, mask, base - slow - fast, tapLimit)};

        high = onePoleStep(high, highCoefficient, v);
        low = onePoleStep(low, lowCoefficient, v - high);
        Pair wet = saturate(drive * low) * inverseDrive;

        const float fb = smooth[1];
        const float mono = (xL + xR) * 0.5f;

        // A bad input sample must not circulate in the loop.
        float u = mono + 0.6f * (wet[0] + wet[1]) * fb;
        if (!std::isfinite(u)) u = 0.0f;
        line[write] = flushTiny(u);
        write = (write + 1) & mask;

        // Quantising happens after the line write, so it never enters the loop.
        if (m > 0.0f) {
            phase += holdIncrement;
            if (phase >= 1.0f) {
                phase -= 1.0f;
                held = step * floorExact(wet * inverseStep + 0.5f);
            }
            wet = held;
        }

        const float e = std::fabs(mono);
        envelope = envelope + (e > envelope ? attack : release) * (e - envelope);
        // One bad input sample would otherwise leave the envelope NaN (or
        // infinite) for good, and with it every later output, even at Duck 0.
        if (!std::isfinite(envelope)) envelope = 0.0f;
        envelope = flushTiny(envelope);

        const float mix = smooth[2];
        const float vol = smooth[3];
        const float dryGain = mix < 0.5f ? 1.0f : 2.0f - 2.0f * mix;
        const float wetGain = mix < 0.5f ? 2.0f * mix : 1.0f;
        const float duckGain = 1.0f + duckDepth * limited(2.0f * envelope, 0.0f, 1.0f);

        const Pair out = (Pair{xL, xR} * dryGain + wet * duckGain * wetGain) * vol;
        if (outLeft != nullptr) outLeft[i] = out[0];
        if (outRight != nullptr) outRight[i] = out[1];
    }

    writeIndex = write;
    delaySmoother.current = smooth[0];
    feedbackSmoother.current = smooth[1];
    mixSmoother.current = smooth[2];
    volumeSmoother.current = smooth[3];
    slowModulator.phase = wobblePhase[0];
    fastModulator.phase = wobblePhase[1];
    highpassLeft.state = high[0];
    highpassRight.state = high[1];
    lowpassLeft.state = low[0];
    lowpassRight.state = low[1];
    duckEnvelope = envelope;
    holdPhase = phase;
    heldLeft = held[0];
    heldRight = held[1];
}

}  // namespace tovi
