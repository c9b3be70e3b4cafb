// The echo's per-sample loop, one block at a time, on the audio thread: no
// allocation, no lock, no system call. Single precision throughout, in the
// order written: that order decides the output bits, and all builds agree.
//
// Speed without a changed bit: one sample's work is one long chain (smoother,
// tap, line read, filters, saturator, line write, output), longer than the
// processor can overlap with the next sample. So the block is cut into chunks
// and each chunk is worked through in passes, each with short chains and many
// independent frames:
//   controls      smoothers, wobble and tap positions (no audio involved)
//   through line  line reads, tone filters beside the duck envelope,
//                 saturation, line writes; as separate passes when no read of
//                 the chunk can reach its own writes, else frame by frame
//   lo-fi         quantise and hold (a chain from frame to frame)
//   output        dry and ducked wet, mixed and scaled, four frames at a time
// Every value is still computed by the same operations from the same
// operands; only the order of independent work changes.
//
// This file is compiled once per instruction set (echo_isa.h): TOVI_ECHO_LOOP
// names the entry point of each copy, and everything else here stays inside
// the file or inside the instruction set's namespace.
#include <cmath>
#include <cstring>

#include "echo_dsp.h"
#include "echo_loop.h"

#ifndef TOVI_ECHO_LOOP
#define TOVI_ECHO_LOOP echoLoopBaseline
#endif

namespace tovi {
namespace {

constexpr int32_t kChunk = kEchoChunk;

// The engine's state as the loop works on it: a copy of the engine's record,
// held in the loop's own locals, where a store into the line cannot alias any
// of it (which would otherwise force every value through memory). While the
// loop runs, the four smoothers and the two wobbles advance as lanes, not in
// their records.
struct EchoLoopState : EchoEngine {
    float* line;
    Quad smooth;  // delay, feedback, mix, volume
    Quad smoothTarget;
    Quad smoothCoefficient;
    Pair wobblePhase;  // slow, fast
    Pair wobbleIncrement;
};

// Not a number, infinite, or below 1e-15 in magnitude: 0. Two tests of the
// magnitude, one result, no branch.
template <typename T>
inline T sanitized(T x) {
    const T size = magnitude(x);
    return ((size >= 1e-15f) & (size <= 3.40282347e38f)) ? x : broadcast(0.0f, x);
}

// Per-frame values of one chunk, filled pass by pass. The passes without a
// chain from frame to frame run four frames at a time (Quad).
struct Chunk {
    float inLeft[kChunk], inRight[kChunk];
    float delay[kChunk], slowPhase[kChunk], fastPhase[kChunk];
    float tapLeft[kChunk], tapRight[kChunk];
    float feedback[kChunk], mix[kChunk], volume[kChunk];
    float mono[kChunk], duck[kChunk];
    float wetLeft[kChunk], wetRight[kChunk];  // line reads, then tone, then wet
    float outLeft[kChunk], outRight[kChunk];
    float nearestTap;
};
static_assert(kChunk % 4 == 0, "passes run four frames at a time");

// Left adds the wobble, right subtracts it; both stay within [1, the
// block's tap limit]. One frame (float) or four (Quad), same operations.
template <typename T>
inline void wobbledTaps(T delay, T slowSine, T fastSine, const EchoBlock& b, T& left, T& right) {
    const T base = delay + b.slowDepth + b.fastDepth;
    const T slow = b.slowDepth * slowSine;
    const T fast = b.fastDepth * fastSine;
    left = limited(base + slow + fast, 1.0f, b.tapLimit);
    right = limited(base - slow - fast, 1.0f, b.tapLimit);
}

#if !defined(__SSE2__) && !defined(__ARM_NEON)
// Without a vector unit (armhf's baseline) the split below only adds loads
// and stores: one pass, frame by frame. Same operations, same bits.
void controls(EchoLoopState& s, const EchoBlock& b, Chunk& c, int32_t frames) {
    const Quad first = smoothingStep(s.smooth, s.smoothTarget, s.smoothCoefficient);
    const bool settled = std::memcmp(&first, &s.smooth, sizeof first) == 0;
    float nearest = b.tapLimit;
    for (int32_t k = 0; k < frames; ++k) {
        if (!settled) s.smooth = smoothingStep(s.smooth, s.smoothTarget, s.smoothCoefficient);
        const Pair wobble = parabolicSine(s.wobblePhase);
        s.wobblePhase = advancePhase(s.wobblePhase, s.wobbleIncrement);

        float tapLeft, tapRight;
        wobbledTaps(s.smooth[0], wobble[0], wobble[1], b, tapLeft, tapRight);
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
#else
// Smoothers, wobble and tap positions: nothing here depends on the audio.
// The recurrences (smoothers while they glide, wobble phases) run frame by
// frame; the sines and taps from the stored phases then run four frames at a
// time. Taps are limited to [1, the block's tap limit].
void controls(EchoLoopState& s, const EchoBlock& b, Chunk& c, int32_t frames) {
    // A smoother whose step leaves it where it is stays there for the whole
    // block: the usual case, and then the step needs no repeating.
    const Quad first = smoothingStep(s.smooth, s.smoothTarget, s.smoothCoefficient);
    const bool settled = std::memcmp(&first, &s.smooth, sizeof first) == 0;
    for (int32_t k = 0; k < frames; ++k) {
        if (!settled) s.smooth = smoothingStep(s.smooth, s.smoothTarget, s.smoothCoefficient);
        c.delay[k] = s.smooth[0];
        c.feedback[k] = s.smooth[1];
        c.mix[k] = s.smooth[2];
        c.volume[k] = s.smooth[3];
        c.slowPhase[k] = s.wobblePhase[0];
        c.fastPhase[k] = s.wobblePhase[1];
        s.wobblePhase = advancePhase(s.wobblePhase, s.wobbleIncrement);
    }

    Quad nearestFour = broadcast(b.tapLimit, Quad{});
    int32_t k = 0;
    for (; k + 4 <= frames; k += 4) {
        Quad tapLeft, tapRight;
        wobbledTaps(load4(c.delay + k), parabolicSine(load4(c.slowPhase + k)),
                    parabolicSine(load4(c.fastPhase + k)), b, tapLeft, tapRight);
        store4(c.tapLeft + k, tapLeft);
        store4(c.tapRight + k, tapRight);
        nearestFour = tapLeft < nearestFour ? tapLeft : nearestFour;
        nearestFour = tapRight < nearestFour ? tapRight : nearestFour;
    }
    // A NaN tap never wins a comparison, so the nearest is the same in any
    // order.
    float nearest = b.tapLimit;
    for (int32_t lane = 0; lane < 4; ++lane)
        nearest = nearestFour[lane] < nearest ? nearestFour[lane] : nearest;
    for (; k < frames; ++k) {
        float tapLeft, tapRight;
        wobbledTaps(c.delay[k], parabolicSine(c.slowPhase[k]), parabolicSine(c.fastPhase[k]), b,
                    tapLeft, tapRight);
        c.tapLeft[k] = tapLeft;
        c.tapRight[k] = tapRight;
        nearest = tapLeft < nearest ? tapLeft : nearest;
        nearest = tapRight < nearest ? tapRight : nearest;
    }
    c.nearestTap = nearest;
}
#endif

// The line delayed by t samples, linearly interpolated between the samples
// written n and n + 1 ago.
inline float readLine(const float* line, int32_t write, int32_t mask, float t) {
    const int32_t n = static_cast<int32_t>(t);
    const float f = t - static_cast<float>(n);
    const int32_t i0 = (write - n) & mask;
    const int32_t i1 = (i0 - 1) & mask;
    return line[i0] + f * (line[i1] - line[i0]);
}

inline void readTaps(const EchoLoopState& s, Chunk& c, int32_t k) {
    c.wetLeft[k] = readLine(s.line, s.writeIndex + k, s.delayMask, c.tapLeft[k]);
    c.wetRight[k] = readLine(s.line, s.writeIndex + k, s.delayMask, c.tapRight[k]);
}

// One filter section's step; the new state is its low-pass output.
inline float stepped(OnePole& section, float input) {
    section.state = onePoleStep(section.state, section.coefficient, input);
    return section.state;
}

// High-pass (the input minus a one-pole), then low-pass, each side.
inline void tone(EchoLoopState& s, Chunk& c, int32_t k) {
    const float vL = c.wetLeft[k];
    const float vR = c.wetRight[k];
    const float highLeft = stepped(s.highpassLeft, vL);
    const float highRight = stepped(s.highpassRight, vR);
    c.wetLeft[k] = stepped(s.lowpassLeft, vL - highLeft);
    c.wetRight[k] = stepped(s.lowpassRight, vR - highRight);
}

template <typename T>
inline T saturateWet(const EchoBlock& b, T y) {
    return saturate(b.drive * y) * b.inverseDrive;
}

inline void saturateFrame(const EchoBlock& b, Chunk& c, int32_t k) {
    c.wetLeft[k] = saturateWet(b, c.wetLeft[k]);
    c.wetRight[k] = saturateWet(b, c.wetRight[k]);
}

inline void saturateFour(const EchoBlock& b, Chunk& c, int32_t k) {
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

inline void writeLine(const EchoLoopState& s, const Chunk& c, int32_t k) {
    s.line[(s.writeIndex + k) & s.delayMask] =
        lineInput(c.mono[k], c.wetLeft[k], c.wetRight[k], c.feedback[k]);
}

inline void writeLineFour(const EchoLoopState& s, const Chunk& c, int32_t k) {
    const Quad u = lineInput(load4(c.mono + k), load4(c.wetLeft + k), load4(c.wetRight + k),
                             load4(c.feedback + k));
    for (int32_t j = 0; j < 4; ++j) s.line[(s.writeIndex + k + j) & s.delayMask] = u[j];
}

// The envelope follows the dry input, not the echoes; its chain from frame to
// frame is the longest, so it runs beside the tone filters' chains.
inline void follow(EchoLoopState& s, const EchoBlock& b, Chunk& c, int32_t k) {
    const float mono = (c.inLeft[k] + c.inRight[k]) * 0.5f;
    c.mono[k] = mono;
    const float e = std::fabs(mono);
    // Both candidate steps, then the choice: the comparison runs beside the
    // arithmetic instead of ahead of it.
    const float distance = e - s.duckEnvelope;
    const float rising = s.duckEnvelope + s.duckAttack * distance;
    const float falling = s.duckEnvelope + s.duckRelease * distance;
    float envelope = e > s.duckEnvelope ? rising : falling;
    // One bad input sample would otherwise leave the envelope NaN (or
    // infinite) for good, and with it every later output, even at Duck 0.
    // Rare, so a branch, which keeps the test off the chain.
    const float size = std::fabs(envelope);
    if (__builtin_expect(!((size >= 1e-15f) & (size <= 3.40282347e38f)), 0)) envelope = 0.0f;
    s.duckEnvelope = envelope;
    c.duck[k] = 1.0f + b.duckDepth * limited(2.0f * envelope, 0.0f, 1.0f);
}

// Through the line: reads, tone (with the envelope), saturation and writes.
// When no read of the chunk can reach a sample the chunk writes, the four
// steps run as four passes; otherwise frame by frame, as the arithmetic
// demands.
void throughLine(EchoLoopState& s, const EchoBlock& b, Chunk& c, int32_t frames) {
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
    s.writeIndex = (s.writeIndex + frames) & s.delayMask;
}

// Quantise and hold, like a low-resolution converter.
void loFi(EchoLoopState& s, const EchoBlock& b, Chunk& c, int32_t frames) {
    if (!(b.loFiAmount > 0.0f)) return;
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
        store4(c.outRight + k,
               mixed(load4(c.inRight + k), load4(c.wetRight + k), duck, mix, volume));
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

// One block, chunk by chunk: each chunk's input is copied first, so the host
// may hand the same buffers in and out.
void TOVI_ECHO_LOOP(EchoEngine& engine, float* line, const EchoBlock& block,
                    const EchoChannels& io) {
    // The record in one copy, the smoothers' and wobbles' fields as lanes.
    const EchoEngine& e = engine;
    EchoLoopState s = {
        e,
        line,
        Quad{e.delaySmoother.current, e.feedbackSmoother.current, e.mixSmoother.current,
             e.volumeSmoother.current},
        Quad{e.delaySmoother.target, e.feedbackSmoother.target, e.mixSmoother.target,
             e.volumeSmoother.target},
        Quad{e.delaySmoother.coefficient, e.feedbackSmoother.coefficient, e.mixSmoother.coefficient,
             e.volumeSmoother.coefficient},
        Pair{e.slowModulator.phase, e.fastModulator.phase},
        Pair{e.slowModulator.increment, e.fastModulator.increment},
    };
#if !defined(__SSE2__) && !defined(__ARM_NEON)
    // Without a vector unit the compiler reloads the block values after
    // every store into the line, which might be one of them; a local copy
    // cannot be. With one (aarch64) the copy counted dearer: shared there.
    const EchoBlock b = block;
#else
    const EchoBlock& b = block;
#endif
    Chunk c;
    for (int32_t at = 0; at < io.frames; at += kChunk) {
        const int32_t n = io.frames - at < kChunk ? io.frames - at : kChunk;
        takeInput(io.inLeft != nullptr ? io.inLeft + at : nullptr, c.inLeft, n);
        takeInput(io.inRight != nullptr ? io.inRight + at : nullptr, c.inRight, n);
        controls(s, b, c, n);
        throughLine(s, b, c, n);
        loFi(s, b, c, n);
        output(c, n);
        giveOutput(c, io.outLeft != nullptr ? io.outLeft + at : nullptr,
                   io.outRight != nullptr ? io.outRight + at : nullptr, n);
    }
    // The lanes back into their records, then the record back in one copy.
    s.delaySmoother.current = s.smooth[0];
    s.feedbackSmoother.current = s.smooth[1];
    s.mixSmoother.current = s.smooth[2];
    s.volumeSmoother.current = s.smooth[3];
    s.slowModulator.phase = s.wobblePhase[0];
    s.fastModulator.phase = s.wobblePhase[1];
    engine = s;
}

}  // namespace tovi
