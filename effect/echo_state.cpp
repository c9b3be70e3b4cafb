// Sizing and resetting of the echo engine. prepare is the only place that
// allocates; reset costs the same whatever the line's length (the line is
// forgotten, not cleared: see readLine), so the frame may call it on the
// audio thread between two blocks.
#include <cmath>

#include "echo_constants.h"
#include "gain_mapping.h"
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

ToviKelst::~ToviKelst() = default;

void ToviKelst::prepare(double rate, int32_t) {
    const DelayLineSize size = delayLineSize(rate);
    // assign builds new storage before it lets go of the old, so exhaustion
    // leaves every member as it was; the same length reuses the storage.
    delayLine.assign(static_cast<size_t>(size.length), 0.0f);
    maxDelay = static_cast<int32_t>(size.maxDelay);
    writeIndex = 0;
    delayMask = static_cast<int32_t>(size.length - 1);

    const float r = static_cast<float>(rate);
    delaySmoother.prepare(r, kDelayGlideSeconds);
    feedbackSmoother.prepare(r, kControlGlideSeconds);
    mixSmoother.prepare(r, kControlGlideSeconds);
    volumeSmoother.prepare(r, kControlGlideSeconds);
    slowModulator.prepare(r, kSlowWobbleHz);
    fastModulator.prepare(r, kFastWobbleHz);
    duck.prepare(r);

    reset();
}

void ToviKelst::reset() {
    writeIndex = 0;
    fresh = 0;

    slowModulator.reset(kSlowWobbleStart);
    fastModulator.reset(kFastWobbleStart);
    highpassLeft.reset();
    lowpassLeft.reset();
    highpassRight.reset();
    lowpassRight.reset();

    const int32_t k = static_cast<int32_t>(std::lround(plainValue(kTime)));
    delaySmoother.jumpTo(delayTimeSamples(k, kFallbackTempo, static_cast<float>(sampleRate)));
    delayJumpPending = true;
    feedbackSmoother.jumpTo(percentGain(plainValue(kFeedback)));
    mixSmoother.jumpTo(percentGain(plainValue(kMix)));
    volumeSmoother.jumpTo(decibelGain(plainValue(kVolume)));

    duck.reset();
    loFiHold.reset();
}

}  // namespace tovi
