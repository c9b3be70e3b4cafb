// The echo's per-sample loop as process hands it one block: the engine state
// it advances (the record and the delay line), the values constant for the
// block, and the channels. There are two kinds of loop: the reference loop
// (reference_loop.cpp), one frame at a time as the signal flows, which
// defines the sound; and the fast loop (echo_loop.cpp), the same operations
// scheduled for speed, compiled for the baseline instruction set and, on
// x86_64, once more for x86-64-v3 (AVX2); on armhf only for NEON. Every loop
// gives the same bits.
#pragma once

#include <cstdint>

#include "echo_engine.h"
#include "saturator.h"

namespace tovi {

// Frames the fast loop works through pass by pass.
constexpr int32_t kEchoChunk = 64;

// Constant for the block.
struct EchoBlock {
    Saturator saturator;
    LoFi loFi;
    WobbleDepth wobble;
    float duckDepth;
    float tapLimit;     // the farthest a tap reads, in samples
    bool farTapsApart;  // no tap reaches round the line into a chunk's writes
};

// A null input reads as silence; a null output is skipped. With one channel
// the right side reads, or overwrites, the left one.
struct EchoChannels {
    const float* inLeft;
    const float* inRight;
    float* outLeft;
    float* outRight;
    int32_t frames;
};

typedef void (*EchoLoop)(EchoEngine& engine, float* line, const EchoBlock& block,
                         const EchoChannels& io);

void echoLoopReference(EchoEngine& engine, float* line, const EchoBlock& block,
                       const EchoChannels& io);
#if TOVI_HAS_FAST_LOOP
void echoLoopBaseline(EchoEngine& engine, float* line, const EchoBlock& block,
                      const EchoChannels& io);
#endif
#if TOVI_HAS_V3_LOOP
void echoLoopV3(EchoEngine& engine, float* line, const EchoBlock& block, const EchoChannels& io);
#endif
#if TOVI_HAS_NEON_LOOP
void echoLoopNeon(EchoEngine& engine, float* line, const EchoBlock& block, const EchoChannels& io);
#endif

// Which loop an instance runs: the fastest this processor can, the fast loop
// built for every processor of the architecture, or the reference loop (the
// last two for the tests and the differential check). armhf builds no fast
// loop for every processor, only one for NEON: there the baseline is the
// reference loop.
enum class EchoPath { Fastest, Baseline, Reference };

EchoLoop chooseEchoLoop(EchoPath path);

}  // namespace tovi
