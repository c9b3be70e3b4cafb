// The echo's per-sample loop, one block at a time, on the audio thread: no
// allocation, no lock, no system call. Single precision throughout, in the
// order written: that order decides the output bits, and all builds agree.
//
// Speed without a changed bit: one sample's work is one long chain (smoother,
// tap, line read, filters, saturator, line write, output), longer than the
// processor can overlap with the next sample. So the block is cut into chunks
// and each chunk is worked through in passes, each with short chains and many
// independent frames, kWide of them side by side where the processor has a
// vector unit (eight with AVX2, four with SSE2 or NEON). Without one (armhf's
// baseline) the passes only add loads and stores, and the reference loop is
// the fast one: this file is not built there.
//   controls      smoothers (constant rows once they settle), wobble phases
//                 (plain running sums unless a phase wraps in the chunk,
//                 mostly summed already beside the previous chunk's
//                 filters), then the sines and tap positions a group at a
//                 time
//   mono          the dry input's mid signal, for the line and the envelope
//   through line  line reads (a group's samples loaded side by side when
//                 they share one whole delay), tone filters beside the duck
//                 envelope, saturation, line writes; as separate passes when
//                 no read of the chunk can reach its own writes, else frame
//                 by frame
//   lo-fi         quantise and hold (a chain from frame to frame)
//   output        dry and ducked wet, mixed and scaled, straight into the
//                 host's buffers
// Every value is still computed by the same operations from the same
// operands as in the reference loop (reference_loop.cpp), with the units'
// own steps; only the order of independent work changes.
//
// This file is compiled once per instruction set (echo_isa.h): TOVI_ECHO_LOOP
// names the entry point of each copy, and everything else here stays inside
// the file or inside the instruction set's namespace.
#include <cmath>
#include <cstring>

#include "echo_loop.h"
#include "output_mix.h"

#ifndef TOVI_ECHO_LOOP
#define TOVI_ECHO_LOOP echoLoopBaseline
#endif

#if defined(__ARM_NEON) && !defined(__aarch64__)
// The plug-in records what a processor needs to run it, ARMv7 with VFPv3-D16.
// This copy runs only where the kernel reports NEON, so it records that
// baseline, not the NEON its code uses.
asm(".eabi_attribute Tag_FP_arch, 4\n\t.eabi_attribute Tag_Advanced_SIMD_arch, 0");
#endif

namespace tovi {
namespace {

constexpr int32_t kChunk = kEchoChunk;

// The four smoothers side by side, for a chunk in which they glide: delay,
// feedback, mix, volume.
struct SmootherLanes {
    Quad current, target, coefficient;

    explicit SmootherLanes(const EchoEngine& e)
        : current{e.delaySmoother.current, e.feedbackSmoother.current, e.mixSmoother.current,
                  e.volumeSmoother.current},
          target{e.delaySmoother.target, e.feedbackSmoother.target, e.mixSmoother.target,
                 e.volumeSmoother.target},
          coefficient{e.delaySmoother.coefficient, e.feedbackSmoother.coefficient,
                      e.mixSmoother.coefficient, e.volumeSmoother.coefficient} {}

    void into(EchoEngine& e) const {
        e.delaySmoother.current = current[0];
        e.feedbackSmoother.current = current[1];
        e.mixSmoother.current = current[2];
        e.volumeSmoother.current = current[3];
    }
};

// Landed to the bit: a step would only give the target again.
inline bool landed(const Smoother& smoother) {
    uint32_t current, target;
    std::memcpy(&current, &smoother.current, sizeof current);
    std::memcpy(&target, &smoother.target, sizeof target);
    return current == target;
}

inline bool allLanded(const EchoEngine& e) {
    return landed(e.delaySmoother) && landed(e.feedbackSmoother) && landed(e.mixSmoother) &&
           landed(e.volumeSmoother);
}

// Per-frame values of one chunk, filled pass by pass. The passes without a
// chain from frame to frame run kWide frames at a time.
struct Chunk {
    const float* inLeft;  // the host's input, read where it lies
    const float* inRight;
    float delay[kChunk], slowPhase[kChunk], fastPhase[kChunk];
    float tapLeft[kChunk], tapRight[kChunk];
    float feedback[kChunk], mix[kChunk], volume[kChunk];
    float mono[kChunk], envelope[kChunk];
    float wetLeft[kChunk], wetRight[kChunk];  // line reads, then tone, then wet
    // No tap of the chunk reads within a chunk's length of its frame.
    bool tapsBeyondChunk;
    // The smoothers hold still: mix and volume are those of the first frame
    // throughout, and their rows are filled no further.
    bool steady;
    // The wobble phases rows already hold this chunk's phases, summed while
    // the chunk before it ran through the filters.
    bool phasesAhead;
};
static_assert(kChunk % kWide == 0, "passes run kWide frames at a time");

// The same value in the first frames of a chunk's row, whole groups of
// lanes at a time (the rows have room for that).
inline void fill(float* row, float value, int32_t frames) {
    const Wide lanes = broadcast(value, Wide{});
    for (int32_t k = 0; k < frames; k += kWide) store(row + k, lanes);
}

// The wobble phases of a chunk as running sums, one frame at a time. While
// neither phase reaches 1 the wrap never fires, and a step is only the sum:
// the sums are then the wrapped steps exactly. The sums only grow (the
// increments are not negative), so the last one tells whether a phase
// wrapped; a chunk that wraps is redone step by step (stepPhases).
struct PhaseSums {
    float slow, fast;
    float slowIncrement, fastIncrement;

    explicit PhaseSums(const EchoEngine& e)
        : slow(e.slowModulator.phase), fast(e.fastModulator.phase),
          slowIncrement(e.slowModulator.increment), fastIncrement(e.fastModulator.increment) {}

    // Frame k's phases into the chunk's rows; the sums move on to k + 1.
    void record(Chunk& c, int32_t k) {
        c.slowPhase[k] = slow;
        c.fastPhase[k] = fast;
        slow = slow + slowIncrement;
        fast = fast + fastIncrement;
    }
    bool wrapped() const { return slow >= 1.0f || fast >= 1.0f; }
    // The phases after the last frame summed, back into the modulators.
    void into(EchoEngine& e) const {
        e.slowModulator.phase = slow;
        e.fastModulator.phase = fast;
    }
};

// The phases as the modulator advances them, wrap and all.
inline void stepPhases(EchoEngine& s, Chunk& c, int32_t frames) {
    Pair phase{s.slowModulator.phase, s.fastModulator.phase};
    const Pair increment{s.slowModulator.increment, s.fastModulator.increment};
    for (int32_t k = 0; k < frames; ++k) {
        c.slowPhase[k] = phase[0];
        c.fastPhase[k] = phase[1];
        phase = advancePhase(phase, increment);
    }
    s.slowModulator.phase = phase[0];
    s.fastModulator.phase = phase[1];
}

// This chunk's wobble phases, unless the chunk before summed them already.
inline void wobblePhases(EchoEngine& s, Chunk& c, int32_t frames) {
    PhaseSums sums(s);
    // Unrolled: the loop's own counting would otherwise cost as much as
    // the sums.
#pragma GCC unroll 4
    for (int32_t k = 0; k < frames; ++k) sums.record(c, k);
    if (sums.wrapped())
        stepPhases(s, c, frames);
    else
        sums.into(s);
}

// Smoothers, wobble and tap positions: nothing here depends on the audio.
// The recurrences (smoothers while they glide, wobble phases) run frame by
// frame; the sines and taps from the stored phases then run kWide frames at
// a time. Taps are limited to [1, the block's tap limit].
void controls(EchoEngine& s, const EchoBlock& b, Chunk& c, int32_t frames) {
    // A smoother whose step leaves it where it is stays there for the whole
    // block: the usual case, and then its rows are constants. One that has
    // landed would step to its target again, so with all four landed the
    // step is spared, as glide spares it.
    c.steady = allLanded(s);
    if (!c.steady) {
        SmootherLanes m(s);
        const Quad first = smoothingStep(m.current, m.target, m.coefficient);
        c.steady = std::memcmp(&first, &m.current, sizeof first) == 0;
        if (!c.steady) {
            for (int32_t k = 0; k < frames; ++k) {
                m.current = smoothingStep(m.current, m.target, m.coefficient);
                c.delay[k] = m.current[0];
                c.feedback[k] = m.current[1];
                c.mix[k] = m.current[2];
                c.volume[k] = m.current[3];
            }
            m.into(s);
        }
    }
    if (c.steady) {
        fill(c.delay, s.delaySmoother.current, frames);
        fill(c.feedback, s.feedbackSmoother.current, frames);
        c.mix[0] = s.mixSmoother.current;
        c.volume[0] = s.volumeSmoother.current;
    }
    if (!c.phasesAhead) wobblePhases(s, c, frames);
    c.phasesAhead = false;

    Wide nearestLanes = broadcast(b.tapLimit, Wide{});
    int32_t k = 0;
    for (; k + kWide <= frames; k += kWide) {
        Wide tapLeft, tapRight;
        wobbledTaps(load<Wide>(c.delay + k), parabolicSine(load<Wide>(c.slowPhase + k)),
                    parabolicSine(load<Wide>(c.fastPhase + k)), b.wobble, b.tapLimit, tapLeft,
                    tapRight);
        store(c.tapLeft + k, tapLeft);
        store(c.tapRight + k, tapRight);
        nearestLanes = TOVI_CHOOSE(tapLeft < nearestLanes, tapLeft, nearestLanes);
        nearestLanes = TOVI_CHOOSE(tapRight < nearestLanes, tapRight, nearestLanes);
    }
    // A NaN tap never wins a comparison, so the nearest is the same in any
    // order.
    float nearest = b.tapLimit;
    for (int32_t lane = 0; lane < kWide; ++lane)
        nearest = nearestLanes[lane] < nearest ? nearestLanes[lane] : nearest;
    for (; k < frames; ++k) {
        float tapLeft, tapRight;
        wobbledTaps(c.delay[k], parabolicSine(c.slowPhase[k]), parabolicSine(c.fastPhase[k]),
                    b.wobble, b.tapLimit, tapLeft, tapRight);
        c.tapLeft[k] = tapLeft;
        c.tapRight[k] = tapRight;
        nearest = tapLeft < nearest ? tapLeft : nearest;
        nearest = tapRight < nearest ? tapRight : nearest;
    }
    c.tapsBeyondChunk = nearest >= kChunk;
}

// The line as one chunk reads and writes it, in the chunk's own locals: a
// store into the line cannot touch them, so they stay in registers.
struct LineCursor {
    float* line;
    int32_t writeIndex;  // at the chunk's first frame
    int32_t mask;
    int32_t fresh;  // at the chunk's first frame
};

inline void readTaps(const LineCursor& l, Chunk& c, int32_t k) {
    const int32_t fresh = l.fresh + k;
    c.wetLeft[k] = readLine(l.line, l.writeIndex + k, l.mask, c.tapLeft[k], fresh);
    c.wetRight[k] = readLine(l.line, l.writeIndex + k, l.mask, c.tapRight[k], fresh);
}

// One tap for kWide frames from frame k. The wobble moves a tap by far less
// than a sample per frame, so the frames of a group mostly share one whole
// delay n; then, unless the group meets the line's ends, their samples sit
// side by side and load as vectors, or, while a reset's forgetting reaches
// past them all, they are silence. Same operations on the same samples.
template <bool kForgetting>
inline void readGroup(const LineCursor& l, const float* taps, float* into, int32_t k) {
    const Wide t = load<Wide>(taps + k);
    const WideBits n = truncated(t);
    const int32_t i0 = (l.writeIndex + k - n[0]) & l.mask;
    if (allTrue(n == n[0]) && i0 >= 1 && i0 <= l.mask - (kWide - 1)) {
        const int32_t fresh = l.fresh + k;  // at the group's first frame
        if (!kForgetting || n[0] < fresh) {
            const Wide f = t - floatsOf(n);
            const Wide newer = load<Wide>(l.line + i0);
            const Wide older = load<Wide>(l.line + i0 - 1);
            store(into + k, newer + f * (older - newer));
            return;
        }
        if (n[0] > fresh + kWide - 1) {
            store(into + k, broadcast(0.0f, Wide{}));
            return;
        }
    }
    for (int32_t j = k; j < k + kWide; ++j)
        into[j] = kForgetting ? readLine(l.line, l.writeIndex + j, l.mask, taps[j], l.fresh + j)
                              : readWrittenLine(l.line, l.writeIndex + j, l.mask, taps[j]);
}

// Both taps, group by group. Until the line is written all the way back
// after a reset, reads check what they reach; then none could miss.
template <bool kForgetting>
inline int32_t readGroups(const LineCursor& l, Chunk& c, int32_t frames) {
    int32_t k = 0;
    for (; k + kWide <= frames; k += kWide) {
        readGroup<kForgetting>(l, c.tapLeft, c.wetLeft, k);
        readGroup<kForgetting>(l, c.tapRight, c.wetRight, k);
    }
    return k;
}

// Both sides' tone filters.
inline void tone(EchoEngine& s, Chunk& c, int32_t k) {
    c.wetLeft[k] = toned(s.highpassLeft, s.lowpassLeft, c.wetLeft[k]);
    c.wetRight[k] = toned(s.highpassRight, s.lowpassRight, c.wetRight[k]);
}

template <typename T>
inline void saturateAt(const EchoBlock& b, Chunk& c, int32_t k) {
    store(c.wetLeft + k, saturated(b.saturator, load<T>(c.wetLeft + k)));
    store(c.wetRight + k, saturated(b.saturator, load<T>(c.wetRight + k)));
}

// Where the chunk's writes do not reach the line's end (straight), the
// frames from k are stored whole.
template <typename T>
inline void writeLineAt(const LineCursor& l, const Chunk& c, int32_t k, bool straight) {
    const T u = lineInput(load<T>(c.mono + k), load<T>(c.wetLeft + k), load<T>(c.wetRight + k),
                          load<T>(c.feedback + k));
    if (straight) {
        store(l.line + l.writeIndex + k, u);
        return;
    }
    constexpr int32_t kLanes = static_cast<int32_t>(sizeof(T) / sizeof(float));
    float lanes[kLanes];
    store(lanes, u);
    for (int32_t j = 0; j < kLanes; ++j) l.line[(l.writeIndex + k + j) & l.mask] = lanes[j];
}

// The mono input, for the line and the envelope.
void monoInput(Chunk& c, int32_t frames) {
    inGroups(frames, [&](auto lanes, int32_t k) {
        typedef decltype(lanes) T;
        store(c.mono + k, monoOf(load<T>(c.inLeft + k), load<T>(c.inRight + k)));
    });
}

// The envelope follows the dry input, not the echoes; its chain from frame to
// frame is the longest, so it runs beside the tone filters' chains.
inline void followAt(EchoEngine& s, Chunk& c, int32_t k) {
    c.envelope[k] = follow(s.duck, c.mono[k]);
}

// The filters and the envelope, and beside them the next chunk's wobble
// phases as running sums (its own rows are free once its taps are made).
// Both are chains from frame to frame; in one loop the processor overlaps
// them. As in wobblePhases, a chunk whose sums reach 1 gets its phases step
// by step when its turn comes.
inline void filtersAndNextPhases(EchoEngine& s, Chunk& c, int32_t frames) {
    PhaseSums sums(s);
    for (int32_t k = 0; k < frames; ++k) {
        tone(s, c, k);
        followAt(s, c, k);
        sums.record(c, k);
    }
    if (sums.wrapped()) return;
    sums.into(s);
    c.phasesAhead = true;
}

// Through the line: reads, tone (with the envelope), saturation and writes.
// When no read of the chunk can reach a sample the chunk writes, the four
// steps run as passes; otherwise frame by frame, as the arithmetic demands.
void throughLine(EchoEngine& s, float* line, const EchoBlock& b, Chunk& c, int32_t frames,
                 int32_t nextFrames) {
    const LineCursor l{line, s.writeIndex, s.delayMask, s.fresh};
    // A read n samples back (and one more) at frame k meets this chunk's
    // writes when n <= k, or when it wraps round the line onto them.
    const bool apart = b.farTapsApart && c.tapsBeyondChunk;
    if (apart) {
        int32_t k = l.fresh == s.maxDelay ? readGroups<false>(l, c, frames)
                                          : readGroups<true>(l, c, frames);
        for (; k < frames; ++k) readTaps(l, c, k);
        if (nextFrames == frames)
            filtersAndNextPhases(s, c, frames);
        else
            for (k = 0; k < frames; ++k) {
                tone(s, c, k);
                followAt(s, c, k);
            }
        const bool straight = l.writeIndex + frames <= l.mask + 1;
        inGroups(frames, [&](auto lanes, int32_t at) {
            saturateAt<decltype(lanes)>(b, c, at);
            writeLineAt<decltype(lanes)>(l, c, at, straight);
        });
    } else {
        for (int32_t k = 0; k < frames; ++k) {
            readTaps(l, c, k);
            tone(s, c, k);
            followAt(s, c, k);
            saturateAt<float>(b, c, k);
            writeLineAt<float>(l, c, k, false);
        }
    }
    s.writeIndex = (l.writeIndex + frames) & l.mask;
    s.fresh = freshAfter(l.fresh, frames, s.maxDelay);
}

// Quantise and hold, like a low-resolution converter.
void loFi(EchoEngine& s, const EchoBlock& b, Chunk& c, int32_t frames) {
    if (!(b.loFi.amount > 0.0f)) {
        rest(s.loFiHold);
        return;
    }
    for (int32_t k = 0; k < frames; ++k) hold(s.loFiHold, b.loFi, c.wetLeft[k], c.wetRight[k]);
}

// Straight into the host's buffers. A group's input is read before its
// output is stored, so the host may hand the same buffers in and out. With
// one output channel the right result overwrites the left one.
template <bool kSteady>
void mixOut(const EchoBlock& b, const Chunk& c, float* left, float* right, int32_t frames) {
    float steadyDry, steadyWet;
    mixGains(c.mix[0], steadyDry, steadyWet);
    const float steadyVolume = c.volume[0];
    inGroups(frames, [&](auto lanes, int32_t k) {
        typedef decltype(lanes) T;
        const T duck = ducking(b.duckDepth, load<T>(c.envelope + k));
        T dry = broadcast(steadyDry, T{});
        T wet = broadcast(steadyWet, T{});
        T volume = broadcast(steadyVolume, T{});
        if (!kSteady) {
            mixGains(load<T>(c.mix + k), dry, wet);
            volume = load<T>(c.volume + k);
        }
        // Both sides before either is stored: an output may be the other
        // side's input.
        const T outLeft =
            mixed(load<T>(c.inLeft + k), load<T>(c.wetLeft + k), duck, dry, wet, volume);
        const T outRight =
            mixed(load<T>(c.inRight + k), load<T>(c.wetRight + k), duck, dry, wet, volume);
        if (left != nullptr) store(left + k, outLeft);
        if (right != nullptr) store(right + k, outRight);
    });
}

void output(const EchoBlock& b, const Chunk& c, float* left, float* right, int32_t frames) {
    if (c.steady)
        mixOut<true>(b, c, left, right, frames);
    else
        mixOut<false>(b, c, left, right, frames);
}

// A missing input channel reads as silence.
const float kSilentChunk[kChunk] = {};

inline const float* inputAt(const float* channel, int32_t at) {
    return channel != nullptr ? channel + at : kSilentChunk;
}

}  // namespace

// One block, chunk by chunk.
// The engine's record is worked on where it lies: a copy in and out would
// cost a small block more than the few values the passes take into locals.
void TOVI_ECHO_LOOP(EchoEngine& s, float* line, const EchoBlock& b, const EchoChannels& io) {
    Chunk c;
    c.phasesAhead = false;
    for (int32_t at = 0; at < io.frames; at += kChunk) {
        const int32_t n = io.frames - at < kChunk ? io.frames - at : kChunk;
        c.inLeft = inputAt(io.inLeft, at);
        c.inRight = inputAt(io.inRight, at);
        controls(s, b, c, n);
        monoInput(c, n);
        const int32_t next = io.frames - at - n < kChunk ? io.frames - at - n : kChunk;
        throughLine(s, line, b, c, n, next);
        loFi(s, b, c, n);
        output(b, c, io.outLeft != nullptr ? io.outLeft + at : nullptr,
               io.outRight != nullptr ? io.outRight + at : nullptr, n);
    }
}

}  // namespace tovi
