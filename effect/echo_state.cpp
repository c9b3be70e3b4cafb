// Sizing and clearing of the echo engine. prepare is the only place that
// allocates; reset touches nothing but existing storage, so the frame may call
// it on the audio thread.
#include <algorithm>
#include <cmath>

#include "tempo_rule.h"
#include "tovi_kelst.h"

namespace tovi {

float delayTimeSamples(int32_t k, float tempo, float rate) {
    const float samples = noteSeconds(k, tempo) * rate;
    const float longest = rate * kLongestDelaySeconds;
    if (samples < 1.0f) return 1.0f;
    if (samples > longest) return longest;
    return samples;
}

float smoothingCoefficient(float rate, float seconds) {
    const float samples = rate * seconds;
    if (samples <= 1.0f) return 1.0f;  // no smoothing rather than a division by almost nothing
    return 1.0f - std::exp(-1.0f / samples);
}

ToviKelst::~ToviKelst() = default;

DelayLineSize delayLineSize(double rate) {
    // 3.1 s as a float, widened: 3.0999999046325684.
    const int64_t n = static_cast<int64_t>(rate * static_cast<double>(3.1f));
    int64_t length = 16;
    while (length < n + 3) length *= 2;
    return {length, n + 1};
}

void ToviKelst::prepare(double rate, int32_t) {
    const DelayLineSize size = delayLineSize(rate);
    // assign builds new storage before it lets go of the old, so exhaustion
    // leaves every member as it was; the same length reuses the storage.
    delayLine.assign(static_cast<size_t>(size.length), 0.0f);
    maxDelay = static_cast<int32_t>(size.maxDelay);
    writeIndex = 0;
    delayMask = static_cast<int32_t>(size.length - 1);

    const float r = static_cast<float>(rate);
    delaySmoother.coefficient = smoothingCoefficient(r, 0.15f);
    mixSmoother.coefficient = smoothingCoefficient(r, 0.02f);
    feedbackSmoother.coefficient = smoothingCoefficient(r, 0.02f);
    volumeSmoother.coefficient = smoothingCoefficient(r, 0.02f);

    slowModulator.frequency = 0.55f;
    slowModulator.increment = limited(0.55f / r, 0.0f, 0.5f);
    fastModulator.frequency = 5.8f;
    fastModulator.increment = limited(5.8f / r, 0.0f, 0.5f);

    duckAttack = 1.0f - std::exp(-1.0f / (r * 0.003f));
    duckRelease = 1.0f - std::exp(-1.0f / (r * 0.22f));

    reset();
}

void ToviKelst::reset() {
    std::fill(delayLine.begin(), delayLine.end(), 0.0f);
    writeIndex = 0;

    slowModulator.phase = 0.0f;
    fastModulator.phase = 0.3f;  // the two wobbles start out of step

    lowpassLeft.state = 0.0f;
    lowpassRight.state = 0.0f;
    highpassLeft.state = 0.0f;
    highpassRight.state = 0.0f;

    const int32_t k = static_cast<int32_t>(std::lround(plainValue(kTime)));
    const float delay = delayTimeSamples(k, kFallbackTempo, static_cast<float>(sampleRate));
    delaySmoother.current = delaySmoother.target = delay;
    delayJumpPending = true;
    const float mix = plainValue(kMix) * 0.01f;
    mixSmoother.current = mixSmoother.target = mix;
    const float feedback = plainValue(kFeedback) * 0.01f;
    feedbackSmoother.current = feedbackSmoother.target = feedback;
    const float volume = std::pow(10.0f, plainValue(kVolume) * 0.05f);
    volumeSmoother.current = volumeSmoother.target = volume;

    duckEnvelope = 0.0f;
    holdPhase = 1.0f;  // the first lo-fi sample after a reset takes a fresh value
    heldLeft = 0.0f;
    heldRight = 0.0f;
}

}  // namespace tovi
