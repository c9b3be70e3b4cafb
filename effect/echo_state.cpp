// Sizing and clearing of the echo engine. prepare is the only place that
// allocates; reset touches nothing but existing storage, so the frame may call
// it on the audio thread.
#include <algorithm>
#include <cmath>

#include "tempo_rule.h"
#include "tovi_kelst.h"

namespace tovi {

float delayTimeSamples(int32_t k, float tempo, float rate) {
    const float seconds =
        k <= kSlap ? kSlapSeconds
                   : kRhythms[std::min(k, kRhythmCount - 1)].quarterNotes * 60.0f / tempo;
    const float samples = seconds * rate;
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
    engine.line = delayLine.data();
    engine.write = 0;
    engine.mask = static_cast<int32_t>(size.length - 1);

    const float r = static_cast<float>(rate);
    const float fastSmoothing = smoothingCoefficient(r, 0.02f);
    engine.smoothCoefficient =
        Quad{smoothingCoefficient(r, 0.15f), fastSmoothing, fastSmoothing, fastSmoothing};

    // The wobbles run at 0.55 Hz (slow) and 5.8 Hz (fast).
    engine.wobbleIncrement = Pair{limited(0.55f / r, 0.0f, 0.5f), limited(5.8f / r, 0.0f, 0.5f)};

    engine.attack = 1.0f - std::exp(-1.0f / (r * 0.003f));
    engine.release = 1.0f - std::exp(-1.0f / (r * 0.22f));

    reset();
}

void ToviKelst::reset() {
    std::fill(delayLine.begin(), delayLine.end(), 0.0f);
    engine.write = 0;

    engine.wobblePhase = Pair{0.0f, 0.3f};  // the two wobbles start out of step

    engine.lowLeft = 0.0f;
    engine.lowRight = 0.0f;
    engine.highLeft = 0.0f;
    engine.highRight = 0.0f;

    const int32_t k = static_cast<int32_t>(std::lround(plainValue(kTime)));
    const float delay = delayTimeSamples(k, kFallbackTempo, static_cast<float>(sampleRate));
    delayJumpPending = true;
    const float mix = plainValue(kMix) * 0.01f;
    const float feedback = plainValue(kFeedback) * 0.01f;
    const float volume = std::pow(10.0f, plainValue(kVolume) * 0.05f);
    engine.smooth = engine.smoothTarget = Quad{delay, feedback, mix, volume};

    engine.envelope = 0.0f;
    engine.holdPhase = 1.0f;  // the first lo-fi sample after a reset takes a fresh value
    engine.heldLeft = 0.0f;
    engine.heldRight = 0.0f;
}

}  // namespace tovi
