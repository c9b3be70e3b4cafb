// The echo, one block at a time, on the audio thread: no allocation, no lock,
// no system call. Every exponential and parameter mapping happens once per
// block. Single precision throughout, in the order written: that order
// decides the output bits, and all builds must agree.
//
// Speed without a changed bit: one sample's work is one long chain (smoother,
// tap, line read, filters, saturator, line write, output), longer than the
// processor can overlap with the next sample. So the block is cut into chunks
// and each chunk is worked through in passes (controls, line reads, tone,
// saturation, line writes, lo-fi, output), each with short chains and many
// independent frames. Every value is still computed by the same operations
// from the same operands; only the order of independent work changes.
#include <cmath>
#include <cstring>

#include "tempo_rule.h"
#include "tovi_kelst.h"

namespace tovi {

float softClip(float x) { return saturate(x); }

namespace {

constexpr int32_t kChunk = 64;

// One-pole coefficient for a cutoff in Hz at rate r.
float cutoffCoefficient(float cutoff, float r) {
    const float x = cutoff * 6.2831855f / r;
    if (!(x >= 0.0f)) return 0.0f;
    const float c = 1.0f - std::exp(-x);
    return c > 1.0f ? 1.0f : c;
}

// Hosts that run without a tempo report 0 or nonsense.
float blockTempo(double tempo) { return followsTempo(tempo) ? static_cast<float>(tempo) : kFallbackTempo; }

// Not a number, infinite, or below 1e-15 in magnitude: 0. Two tests of the
// magnitude, one result, no branch.
template <typename T>
inline T sanitized(T x) {
    const T size = magnitude(x);
    return (size >= 1e-15f) & (size <= 3.40282347e38f) ? x : broadcast(0.0f, x);
}

// Constant for the block.
struct BlockValues {
    float drive;
    float inverseDrive;
    float m;  // lo-fi amount
    float step;
    float inverseStep;
    float holdIncrement;
    float d1;  // slow wobble depth, samples
    float d2;  // fast wobble depth, samples
    float duckDepth;
    float tapLimit;
    bool farTapsApart;  // no tap reaches round the line into the chunk's writes
};

// The engine state the loop advances, held in locals: a store into the line
// could alias any member, which would force every value through memory.
struct LoopState {
    float* line;
    int32_t mask;
    int32_t write;
    Quad smooth;  // delay, feedback, mix, volume
    Quad smoothTarget;
    Quad smoothCoefficient;
    Pair wobblePhase;  // slow, fast
    Pair wobbleIncrement;
    float highLeft, highRight, lowLeft, lowRight;
    float highCoefficientLeft, highCoefficientRight, lowCoefficientLeft, lowCoefficientRight;
    float attack, release, envelope;
    float holdPhase, heldLeft, heldRight;
};

// Per-frame values of one chunk, filled pass by pass. The passes without a
// chain from frame to frame run four frames at a time (Quad).
struct Chunk {
    float inLeft[kChunk], inRight[kChunk];
    float tapLeft[kChunk], tapRight[kChunk];
    float feedback[kChunk], mix[kChunk], volume[kChunk];
    float mono[kChunk], duck[kChunk];
    float wetLeft[kChunk], wetRight[kChunk];  // line reads, then tone, then wet
    float outLeft[kChunk], outRight[kChunk];
    float nearestTap;
};
static_assert(kChunk % 4 == 0, "passes run four frames at a time");

inline float limitTap(float t, float tapLimit) {
    return t < 1.0f ? 1.0f : (t > tapLimit ? tapLimit : t);
}

// Smoothers, wobble and tap positions: nothing here depends on the audio.
void controls(LoopState& s, const BlockValues& b, Chunk& c, int32_t frames) {
    // A smoother whose step leaves it where it is stays there for the whole
    // block: the usual case, and then the step needs no repeating.
    const Quad first = smoothingStep(s.smooth, s.smoothTarget, s.smoothCoefficient);
    const bool settled = std::memcmp(&first, &s.smooth, sizeof first) == 0;
    float nearest = b.tapLimit;
    for (int32_t k = 0; k < frames; ++k) {
        if (!settled) s.smooth = smoothingStep(s.smooth, s.smoothTarget, s.smoothCoefficient);
        const Pair wobble = parabolicSine(s.wobblePhase);
        s.wobblePhase = advancePhase(s.wobblePhase, s.wobbleIncrement);

        // Left adds the wobble, right subtracts it.
        const float base = s.smooth[0] + b.d1 + b.d2;
        const float slow = b.d1 * wobble[0];
        const float fast = b.d2 * wobble[1];
        const float tapLeft = limitTap(base + slow + fast, b.tapLimit);
        const float tapRight = limitTap(base - slow - fast, b.tapLimit);
        c.tapLeft[k] = tapLeft;
        c.tapRight[k] = tapRight;
        nearest = tapLeft < nearest ? tapLeft : nearest;
        nearest = tapRight < nearest ? tapRight : nearest;
        c.feedback[k] = s.smooth[1];
        c.mix[k] = s.smooth[2];
        c.volume[k] = s.smooth[3];
    }
    c.nearestTap = nearest;
}

// The line delayed by t samples, linearly interpolated between the samples
// written n and n + 1 ago.
inline float readLine(const float* line, int32_t write, int32_t mask, float t) {
    const int32_t n = static_cast<int32_t>(t);
    const float f = t - static_cast<float>(n);
    const int32_t i0 = (write - n) & mask;
    const int32_t i1 = (i0 - 1) & mask;
    return line[i0] + f * (line[i1] - line[i0]);
}

inline void readTaps(const LoopState& s, Chunk& c, int32_t k) {
    c.wetLeft[k] = readLine(s.line, s.write + k, s.mask, c.tapLeft[k]);
    c.wetRight[k] = readLine(s.line, s.write + k, s.mask, c.tapRight[k]);
}

// High-pass (the input minus a one-pole), then low-pass, each side.
inline void tone(LoopState& s, Chunk& c, int32_t k) {
    const float vL = c.wetLeft[k];
    const float vR = c.wetRight[k];
    s.highLeft = onePoleStep(s.highLeft, s.highCoefficientLeft, vL);
    s.highRight = onePoleStep(s.highRight, s.highCoefficientRight, vR);
    s.lowLeft = onePoleStep(s.lowLeft, s.lowCoefficientLeft, vL - s.highLeft);
    s.lowRight = onePoleStep(s.lowRight, s.lowCoefficientRight, vR - s.highRight);
    c.wetLeft[k] = s.lowLeft;
    c.wetRight[k] = s.lowRight;
}

template <typename T>
inline T saturateWet(const BlockValues& b, T y) { return saturate(b.drive * y) * b.inverseDrive; }

inline void saturateFrame(const BlockValues& b, Chunk& c, int32_t k) {
    c.wetLeft[k] = saturateWet(b, c.wetLeft[k]);
    c.wetRight[k] = saturateWet(b, c.wetRight[k]);
}

inline void saturateFour(const BlockValues& b, Chunk& c, int32_t k) {
    store4(c.wetLeft + k, saturateWet(b, load4(c.wetLeft + k)));
    store4(c.wetRight + k, saturateWet(b, load4(c.wetRight + k)));
}

// The line takes the mono input and the fed-back wet signals, before the
// lo-fi stage, so quantising never enters the loop; a bad input sample must
// not circulate.
template <typename T>
inline T lineInput(T mono, T wetLeft, T wetRight, T feedback) {
    return sanitized(mono + 0.6f * (wetLeft + wetRight) * feedback);
}

inline void writeLine(const LoopState& s, const Chunk& c, int32_t k) {
    s.line[(s.write + k) & s.mask] =
        lineInput(c.mono[k], c.wetLeft[k], c.wetRight[k], c.feedback[k]);
}

inline void writeLineFour(const LoopState& s, const Chunk& c, int32_t k) {
    const Quad u = lineInput(load4(c.mono + k), load4(c.wetLeft + k), load4(c.wetRight + k),
                             load4(c.feedback + k));
    for (int32_t j = 0; j < 4; ++j) s.line[(s.write + k + j) & s.mask] = u[j];
}

// The envelope follows the dry input, not the echoes; its chain from frame to
// frame is the longest, so it runs beside the tone filters' chains.
inline void follow(LoopState& s, const BlockValues& b, Chunk& c, int32_t k) {
    const float mono = (c.inLeft[k] + c.inRight[k]) * 0.5f;
    c.mono[k] = mono;
    const float e = std::fabs(mono);
    const float coefficient = e > s.envelope ? s.attack : s.release;
    float envelope = s.envelope + coefficient * (e - s.envelope);
    // One bad input sample would otherwise leave the envelope NaN (or
    // infinite) for good, and with it every later output, even at Duck 0.
    // Rare, so a branch, which keeps the test off the chain.
    const float size = std::fabs(envelope);
    if (__builtin_expect(!((size >= 1e-15f) & (size <= 3.40282347e38f)), 0)) envelope = 0.0f;
    s.envelope = envelope;
    c.duck[k] = 1.0f + b.duckDepth * limited(2.0f * envelope, 0.0f, 1.0f);
}

// Through the line: reads, tone (with the envelope), saturation and writes.
// When no read of the chunk can reach a sample the chunk writes, the four
// steps run as four passes; otherwise frame by frame, as the arithmetic
// demands.
void throughLine(LoopState& s, const BlockValues& b, Chunk& c, int32_t frames) {
    // A read n samples back (and one more) at frame k meets this chunk's
    // writes when n <= k, or when it wraps round the line onto them.
    const bool apart = b.farTapsApart && c.nearestTap >= kChunk;
    if (apart && frames % 4 == 0) {
        for (int32_t k = 0; k < frames; ++k) readTaps(s, c, k);
        for (int32_t k = 0; k < frames; ++k) {
            tone(s, c, k);
            follow(s, b, c, k);
        }
        for (int32_t k = 0; k < frames; k += 4) saturateFour(b, c, k);
        for (int32_t k = 0; k < frames; k += 4) writeLineFour(s, c, k);
    } else {
        for (int32_t k = 0; k < frames; ++k) {
            readTaps(s, c, k);
            tone(s, c, k);
            follow(s, b, c, k);
            saturateFrame(b, c, k);
            writeLine(s, c, k);
        }
    }
    s.write = (s.write + frames) & s.mask;
}

// Quantise and hold, like a low-resolution converter.
void loFi(LoopState& s, const BlockValues& b, Chunk& c, int32_t frames) {
    if (!(b.m > 0.0f)) return;
    for (int32_t k = 0; k < frames; ++k) {
        s.holdPhase += b.holdIncrement;
        if (s.holdPhase >= 1.0f) {
            s.holdPhase -= 1.0f;
            s.heldLeft = b.step * std::floor(c.wetLeft[k] * b.inverseStep + 0.5f);
            s.heldRight = b.step * std::floor(c.wetRight[k] * b.inverseStep + 0.5f);
        }
        c.wetLeft[k] = s.heldLeft;
        c.wetRight[k] = s.heldRight;
    }
}

// Dry and ducked wet, mixed and scaled, four frames at a time.
template <typename T>
inline T mixed(T in, T wet, T duck, T mix, T volume) {
    const T dry = mix < 0.5f ? broadcast(1.0f, mix) : 2.0f - 2.0f * mix;
    const T wetGain = mix < 0.5f ? 2.0f * mix : broadcast(1.0f, mix);
    return (in * dry + wet * duck * wetGain) * volume;
}

void output(Chunk& c, int32_t frames) {
    int32_t k = 0;
    for (; k + 4 <= frames; k += 4) {
        const Quad duck = load4(c.duck + k);
        const Quad mix = load4(c.mix + k);
        const Quad volume = load4(c.volume + k);
        store4(c.outLeft + k, mixed(load4(c.inLeft + k), load4(c.wetLeft + k), duck, mix, volume));
        store4(c.outRight + k, mixed(load4(c.inRight + k), load4(c.wetRight + k), duck, mix, volume));
    }
    for (; k < frames; ++k) {
        c.outLeft[k] = mixed(c.inLeft[k], c.wetLeft[k], c.duck[k], c.mix[k], c.volume[k]);
        c.outRight[k] = mixed(c.inRight[k], c.wetRight[k], c.duck[k], c.mix[k], c.volume[k]);
    }
}

// With one output channel the right result overwrites the left one.
void giveOutput(const Chunk& c, float* left, float* right, int32_t frames) {
    const size_t bytes = static_cast<size_t>(frames) * sizeof(float);
    if (left != nullptr) std::memcpy(left, c.outLeft, bytes);
    if (right != nullptr) std::memcpy(right, c.outRight, bytes);
}

// A missing input channel reads as silence. Copying the chunk's input first
// also lets the host hand the same buffers in and out.
void takeInput(const float* channel, float* into, int32_t frames) {
    if (channel != nullptr)
        std::memcpy(into, channel, static_cast<size_t>(frames) * sizeof(float));
    else
        std::memset(into, 0, static_cast<size_t>(frames) * sizeof(float));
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
    // Without this the first echoes after a reset would glide in from the
    // delay of 120 BPM: early or late, and bent in pitch.
    if (delayJumpPending) {
        delaySmoother.current = delaySmoother.target;
        delayJumpPending = false;
    }
    feedbackSmoother.target = plainFeedback * 0.01f;
    mixSmoother.target = plainMix * 0.01f;
    volumeSmoother.target = std::pow(10.0f, plainVolume * 0.05f);

    const float lowpassCoefficient = cutoffCoefficient(12000.0f * std::pow(0.18333334f, a), r);
    const float highpassCoefficient = cutoffCoefficient(40.0f * std::exp2(3.0f * a), r);
    lowpassLeft.coefficient = lowpassCoefficient;
    lowpassRight.coefficient = lowpassCoefficient;
    highpassLeft.coefficient = highpassCoefficient;
    highpassRight.coefficient = highpassCoefficient;

    BlockValues b;
    b.drive = 1.0f + 1.2f * a;
    b.inverseDrive = 1.0f / b.drive;
    b.m = limited((a - 0.6f) / 0.4f, 0.0f, 1.0f);
    const float levels = std::exp2(16.0f - 6.0f * b.m);
    b.step = 2.0f / levels;
    b.inverseStep = 1.0f / b.step;
    b.holdIncrement = limited((26000.0f - 12000.0f * b.m) / r, 0.0f, 1.0f);
    const float w = plainWobble * 0.01f;
    b.d1 = r * 0.006f * w;
    b.d2 = r * 0.0003f * w;
    b.duckDepth = plainDuck * 0.01f * -0.9f;
    // Taps are limited to [1, maxDelay - 2], then once more to [1, maxDelay].
    // The second pass only matters when maxDelay - 2 is below 1, and then
    // every tap ends at 1: one pass with this bound gives the same result.
    const float upperTapLimit = static_cast<float>(maxDelay - 2);
    b.tapLimit = upperTapLimit >= 1.0f ? upperTapLimit : 1.0f;
    b.farTapsApart = static_cast<int64_t>(maxDelay) + 1 + kChunk <= static_cast<int64_t>(delayMask) + 1;

    const int32_t frames = context.numFrames;
    if (frames < 1) return;

    // With one channel the right side reads and writes the left one.
    float* const* inputs = context.numInputs >= 1 ? context.inputs : nullptr;
    const float* inLeft = inputs != nullptr ? inputs[0] : nullptr;
    const float* inRight =
        inputs != nullptr ? (context.numInputs >= 2 ? inputs[1] : inputs[0]) : nullptr;
    float* const* outputs = context.numOutputs >= 1 ? context.outputs : nullptr;
    float* outLeft = outputs != nullptr ? outputs[0] : nullptr;
    float* outRight =
        outputs != nullptr ? (context.numOutputs >= 2 ? outputs[1] : outputs[0]) : nullptr;

    LoopState s;
    s.line = delayLine.data();
    s.mask = delayMask;
    s.write = writeIndex;
    s.smooth = Quad{delaySmoother.current, feedbackSmoother.current, mixSmoother.current,
                    volumeSmoother.current};
    s.smoothTarget = Quad{delaySmoother.target, feedbackSmoother.target, mixSmoother.target,
                          volumeSmoother.target};
    s.smoothCoefficient = Quad{delaySmoother.coefficient, feedbackSmoother.coefficient,
                               mixSmoother.coefficient, volumeSmoother.coefficient};
    s.wobblePhase = Pair{slowModulator.phase, fastModulator.phase};
    s.wobbleIncrement = Pair{slowModulator.increment, fastModulator.increment};
    s.highLeft = highpassLeft.state;
    s.highRight = highpassRight.state;
    s.lowLeft = lowpassLeft.state;
    s.lowRight = lowpassRight.state;
    s.highCoefficientLeft = highpassLeft.coefficient;
    s.highCoefficientRight = highpassRight.coefficient;
    s.lowCoefficientLeft = lowpassLeft.coefficient;
    s.lowCoefficientRight = lowpassRight.coefficient;
    s.attack = duckAttack;
    s.release = duckRelease;
    s.envelope = duckEnvelope;
    s.holdPhase = holdPhase;
    s.heldLeft = heldLeft;
    s.heldRight = heldRight;

    Chunk c;
    for (int32_t at = 0; at < frames; at += kChunk) {
        const int32_t n = frames - at < kChunk ? frames - at : kChunk;
        takeInput(inLeft != nullptr ? inLeft + at : nullptr, c.inLeft, n);
        takeInput(inRight != nullptr ? inRight + at : nullptr, c.inRight, n);
        controls(s, b, c, n);
        throughLine(s, b, c, n);
        loFi(s, b, c, n);
        output(c, n);
        giveOutput(c, outLeft != nullptr ? outLeft + at : nullptr,
                   outRight != nullptr ? outRight + at : nullptr, n);
    }

    writeIndex = s.write;
    delaySmoother.current = s.smooth[0];
    feedbackSmoother.current = s.smooth[1];
    mixSmoother.current = s.smooth[2];
    volumeSmoother.current = s.smooth[3];
    slowModulator.phase = s.wobblePhase[0];
    fastModulator.phase = s.wobblePhase[1];
    highpassLeft.state = s.highLeft;
    highpassRight.state = s.highRight;
    lowpassLeft.state = s.lowLeft;
    lowpassRight.state = s.lowRight;
    duckEnvelope = s.envelope;
    holdPhase = s.holdPhase;
    heldLeft = s.heldLeft;
    heldRight = s.heldRight;
}

}  // namespace tovi
