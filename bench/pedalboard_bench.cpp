// A pedalboard on a small board: 16 instances of the built plug-in in a row
// at blocks of 64 frames and 48 kHz, one of them given a new program every
// 100 blocks (between blocks, as a host's control thread does). The host
// must finish every block in time, so what counts is the worst block beside
// the median: each iteration is one block through all 16 instances, timed
// on its own, and the run reports the median block, the worst block and
// their ratio (the worst over five runs in make bench's "max" row). Run by
// hand (make bench).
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

    std::vector<double> seconds;
    seconds.reserve(kBlocks);
    int program = 0;
    for (auto _ : state) {
        if (seconds.size() % kProgramPeriod == kProgramPeriod / 2) {
            program = 1 - program;
            board[0]->setProgram(program);
        }
        const auto start = std::chrono::steady_clock::now();
        runBlock();
        const auto end = std::chrono::steady_clock::now();
        const double taken = std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(taken);
        seconds.push_back(taken);
        benchmark::DoNotOptimize(outputs[0].data());
    }

    std::vector<double> sorted = seconds;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    const double worst = sorted.back();
    state.counters["median us"] = median * 1e6;
    state.counters["worst us"] = worst * 1e6;
    state.counters["worst/median"] = worst / median;
    // A block of 64 frames lasts 1333 us at 48 kHz: the share of it the
    // worst block takes.
    state.counters["worst/budget"] = worst * kRate / kBlock;
}

BENCHMARK(BM_Pedalboard16)
    ->Iterations(kBlocks)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("max", maximum);

}  // namespace
