// The echo, one frame at a time, as the signal flows: the definition of the
// sound. Read this to learn what the echo does; change the sound here first.
// The fast loop (echo_loop.cpp) performs the same operations on the same
// operands in another order of independent work, and must give the same
// bits: the differential check runs both on random sessions.
#include "echo_loop.h"
#include "output_mix.h"

namespace tovi {

void echoLoopReference(EchoEngine& engine, float* line, const EchoBlock& block,
                       const EchoChannels& io) {
    // Local copies, which a store into the line cannot alias: otherwise the
    // compiler reloads every field after each write.
    EchoEngine e = engine;
    const EchoBlock b = block;
    for (int32_t k = 0; k < io.frames; ++k) {
        const float inLeft = io.inLeft != nullptr ? io.inLeft[k] : 0.0f;
        const float inRight = io.inRight != nullptr ? io.inRight[k] : 0.0f;

        // The controls glide towards this block's settings.
        const float delay = glide(e.delaySmoother);
        const float feedback = glide(e.feedbackSmoother);
        const float mix = glide(e.mixSmoother);
        const float volume = glide(e.volumeSmoother);

        // Two taps around the delay, wobbled in opposite directions.
        const float slowSine = wobble(e.slowModulator);
        const float fastSine = wobble(e.fastModulator);
        float tapLeft, tapRight;
        wobbledTaps(delay, slowSine, fastSine, b.wobble, b.tapLimit, tapLeft, tapRight);

        // Each tap reads the line, loses its lows and highs, and saturates.
        const float readLeft = readLine(line, e.writeIndex, e.delayMask, tapLeft, e.fresh);
        const float readRight = readLine(line, e.writeIndex, e.delayMask, tapRight, e.fresh);
        float wetLeft = saturated(b.saturator, toned(e.highpassLeft, e.lowpassLeft, readLeft));
        float wetRight = saturated(b.saturator, toned(e.highpassRight, e.lowpassRight, readRight));

        // The line takes the mono input and both repeats back.
        const float mono = monoOf(inLeft, inRight);
        line[e.writeIndex] = lineInput(mono, wetLeft, wetRight, feedback);
        e.writeIndex = (e.writeIndex + 1) & e.delayMask;
        e.fresh = freshAfter(e.fresh, 1, e.maxDelay);

        // On the way out: the worn converter, then the duck, the mix and
        // the volume.
        if (b.loFi.amount > 0.0f)
            hold(e.loFiHold, b.loFi, wetLeft, wetRight);
        else
            rest(e.loFiHold);
        const float duck = ducking(b.duckDepth, follow(e.duck, mono));
        float dryGain, wetGain;
        mixGains(mix, dryGain, wetGain);
        if (io.outLeft != nullptr)
            io.outLeft[k] = mixed(inLeft, wetLeft, duck, dryGain, wetGain, volume);
        if (io.outRight != nullptr)
            io.outRight[k] = mixed(inRight, wetRight, duck, dryGain, wetGain, volume);
    }
    engine = e;
}

}  // namespace tovi
