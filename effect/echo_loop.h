// The echo's per-sample loop as process hands it one block: the engine state
// it advances (the record and the delay line), the values constant for the
// block, and the channels. The loop is compiled for the baseline instruction
// set and, on x86_64, once more for x86-64-v3 (AVX2); each instance picks one
// when it is made.
#pragma once

#include <cstdint>

#include "echo_engine.h"

namespace tovi {

// Frames the loop works through pass by pass.
constexpr int32_t kEchoChunk = 64;

// Constant for the block.
struct EchoBlock {
    float drive;
    float inverseDrive;
    float loFiAmount;
    float step;
    float inverseStep;
    float holdIncrement;
    float slowDepth;  // wobble depths in samples
    float fastDepth;
    float duckDepth;
    float tapLimit;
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

void echoLoopBaseline(EchoEngine& engine, float* line, const EchoBlock& block,
                      const EchoChannels& io);
#if TOVI_HAS_V3_LOOP
void echoLoopV3(EchoEngine& engine, float* line, const EchoBlock& block, const EchoChannels& io);
#endif

// The widest loop this processor runs, or the baseline one when asked.
EchoLoop chooseEchoLoop(bool baselineOnly);

}  // namespace tovi
