// A pedalboard on a small board: 16 instances of the built plug-in in a row
// at blocks of 64 frames and 48 kHz, one of them given a new program every
// 100 blocks (between blocks, as a host's control thread does). The host
// must finish every block in time, so what counts is the worst block beside
// the median: each iteration is one block through all 16 instances, timed
// on its own, and the run reports the median block, the worst block and
// their ratio (the worst over five runs in make bench's "max" row). On a
// shared machine the worst block may be one the system took the processor
// from; the median of the blocks right after a program change, and its
// ratio to the median block, hold still there. Run by hand (make bench).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "noise.h"
#include "vst_host.h"

namespace {

constexpr int kInstances = 16;
constexpr int32_t kBlock = 64;
constexpr double kRate = 48000.0;
constexpr int kProgramPeriod = 100;
constexpr int kBlocks = 3000;  // 30 program changes

double maximum(const std::vector<double>& values) {
    return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
}

double medianOf(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

void BM_Pedalboard16(benchmark::State& state) {
    std::string error;
    std::unique_ptr<kzuhost::Library> library = kzuhost::Library::open(TOVIKELST_PLUGIN, error);
    std::vector<std::unique_ptr<kzuhost::Instance>> board;
    for (int i = 0; library && i < kInstances; ++i) {
        std::unique_ptr<kzuhost::Instance> instance = kzuhost::Instance::create(*library, error);
        if (!instance) break;
        instance->dispatch(effOpen);
        instance->setSampleRate(kRate);
        instance->setBlockSize(kBlock);
        instance->setTempo(100.0);
        instance->resume();
        board.push_back(std::move(instance));
    }
    if (static_cast<int>(board.size()) != kInstances) {
        state.SkipWithError(error.c_str());
        return;
    }

    // Each instance its own stretch of a long noise, into its own outputs.
    std::vector<float> left = kzuhost::noise(1 << 16, 0.5f, 3);
    std::vector<float> right = kzuhost::noise(1 << 16, 0.5f, 5);
    std::vector<std::vector<float>> outputs(2 * kInstances, std::vector<float>(kBlock));
    size_t at = 0;
    auto runBlock = [&] {
        for (int i = 0; i < kInstances; ++i) {
            const size_t from = (at + static_cast<size_t>(i) * 4096) % (left.size() - kBlock);
            float* in[2] = {&left[from], &right[from]};
            float* out[2] = {outputs[2 * i].data(), outputs[2 * i + 1].data()};
            board[static_cast<size_t>(i)]->processReplacing(in, out, kBlock);
        }
        at += kBlock;
    };
    for (int i = 0; i < 1000; ++i) runBlock();  // fill the loops, warm the caches

    std::vector<double> seconds, afterChange;
    seconds.reserve(kBlocks);
    afterChange.reserve(kBlocks / kProgramPeriod + 1);
    int program = 0;
    for (auto _ : state) {
        const bool change = seconds.size() % kProgramPeriod == kProgramPeriod / 2;
        if (change) {
            program = 1 - program;
            board[0]->setProgram(program);
        }
        const auto start = std::chrono::steady_clock::now();
        runBlock();
        const auto end = std::chrono::steady_clock::now();
        const double taken = std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(taken);
        seconds.push_back(taken);
        if (change) afterChange.push_back(taken);
        benchmark::DoNotOptimize(outputs[0].data());
    }

    const double median = medianOf(seconds);
    const double worst = maximum(seconds);
    const double change = medianOf(afterChange);
    state.counters["median us"] = median * 1e6;
    state.counters["worst us"] = worst * 1e6;
    state.counters["worst/median"] = worst / median;
    state.counters["change us"] = change * 1e6;
    state.counters["change/median"] = change / median;
}

BENCHMARK(BM_Pedalboard16)
    ->Iterations(kBlocks)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("max", maximum);

}  // namespace
