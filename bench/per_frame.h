// The benchmarks' common measure: nanoseconds per stereo frame, from the
// iterations of one block each.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

inline void reportPerFrame(benchmark::State& state, int32_t block) {
    state.counters["ns/frame"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * block,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
