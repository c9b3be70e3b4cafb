// What each format's binding adds: one stereo frame through the LV2
// plug-in's run and the VST 3 plug-in's process next to the VST 2 plug-in's
// processReplacing, same settings, signal and block size, in the same run.
// The LV2 host connects the audio ports to the block's buffers and sends a
// time:Position every block, the VST 3 host hands the block's buffers over
// with a process context and a point in one control's queue, as hosts do
// while the transport rolls and automation plays. Reported as ns/frame; run
// by hand (make bench).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "lv2_host.h"
#include "noise.h"
#include "per_frame.h"
#include "program_table.h"
#include "vst3_host.h"
#include "vst_host.h"

namespace {

constexpr double kRate = 48000.0;
constexpr size_t kSignalFrames = 1 << 16;

std::vector<float> noise(float level, uint32_t seed) { return kzuhost::noise(kSignalFrames, level, seed); }

struct Signal {
    std::vector<float> left = noise(0.5f, 3);
    std::vector<float> right = noise(0.5f, 5);
    std::vector<float> outLeft = std::vector<float>(kSignalFrames);
    std::vector<float> outRight = std::vector<float>(kSignalFrames);
    size_t at = 0;
    size_t next(int32_t block) {
        if (at + static_cast<size_t>(block) > kSignalFrames) at = 0;
        const size_t here = at;
        at += static_cast<size_t>(block);
        return here;
    }
};

void Vst2(benchmark::State& state, int32_t block) {
    std::string error;
    auto library = kzuhost::Library::open(TOVIKELST_PLUGIN, error);
    auto echo = library ? kzuhost::Instance::create(*library, error) : nullptr;
    if (!echo) {
        state.SkipWithError(error.c_str());
        return;
    }
    echo->setSampleRate(kRate);
    echo->setBlockSize(block);
    echo->setTempo(100.0);
    for (int32_t i = 0; i < tovi::kParameterCount; ++i)
        echo->setParameter(i, tovi::normalisedValue(i, tovi::kPrograms[0].plainValues[i]));
    echo->resume();
    Signal signal;
    auto one = [&] {
        const size_t at = signal.next(block);
        float* inputs[2] = {&signal.left[at], &signal.right[at]};
        float* outputs[2] = {&signal.outLeft[at], &signal.outRight[at]};
        echo->processReplacing(inputs, outputs, block);
    };
    for (int i = 0; i < 200; ++i) one();
    for (auto _ : state) {
        one();
        benchmark::DoNotOptimize(signal.outLeft.data());
    }
    reportPerFrame(state, block);
}

void Lv2(benchmark::State& state, int32_t block) {
    std::string error;
    auto library = lv2host::Library::open(TOVIKELST_LV2_BINARY, error);
    const kzulv2::PortLayout layout{2, 2, tovi::kParameterCount};
    auto echo = library ? lv2host::Instance::create(*library, kRate, layout) : nullptr;
    if (!echo) {
        state.SkipWithError(library ? "instantiate refused" : error.c_str());
        return;
    }
    for (int32_t i = 0; i < tovi::kParameterCount; ++i) echo->control(i) = tovi::kPrograms[0].plainValues[i];
    echo->sendTempo(100.0f);
    echo->activate();
    Signal signal;
    auto one = [&] {
        const size_t at = signal.next(block);
        echo->connect(layout.firstInput(), &signal.left[at]);
        echo->connect(layout.firstInput() + 1, &signal.right[at]);
        echo->connect(layout.firstOutput(), &signal.outLeft[at]);
        echo->connect(layout.firstOutput() + 1, &signal.outRight[at]);
        echo->run(static_cast<uint32_t>(block));
    };
    for (int i = 0; i < 200; ++i) one();
    for (auto _ : state) {
        one();
        benchmark::DoNotOptimize(signal.outLeft.data());
    }
    reportPerFrame(state, block);
}

void Vst3(benchmark::State& state, int32_t block) {
    std::string error;
    auto module = vst3host::Module::open(TOVIKELST_VST3_BINARY, error);
    auto echo = module ? vst3host::Instance::create(*module, error) : nullptr;
    if (echo) error = echo->start(vst3host::HostSetup{kRate, block});
    if (!echo || !error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (int32_t i = 0; i < tovi::kParameterCount; ++i)
        echo->changes().add(static_cast<vst3host::ParamID>(i),
                            static_cast<double>(tovi::normalisedValue(i, tovi::kPrograms[0].plainValues[i])));
    echo->setTempo(100.0);
    Signal signal;
    // A point for Mix every block, at the value it has: the queue is read,
    // the sound stays that of the other two.
    const vst3host::ParamID mix = tovi::kMix;
    const double mixValue =
        static_cast<double>(tovi::normalisedValue(tovi::kMix, tovi::kPrograms[0].plainValues[tovi::kMix]));
    auto one = [&] {
        const size_t at = signal.next(block);
        float* inputs[2] = {&signal.left[at], &signal.right[at]};
        float* outputs[2] = {&signal.outLeft[at], &signal.outRight[at]};
        echo->changes().add(mix, mixValue);
        echo->process(inputs, outputs, block);
    };
    for (int i = 0; i < 200; ++i) one();
    for (auto _ : state) {
        one();
        benchmark::DoNotOptimize(signal.outLeft.data());
    }
    reportPerFrame(state, block);
    echo.reset();
}

void BM_Vst2Block256(benchmark::State& state) { Vst2(state, 256); }
void BM_Lv2Block256(benchmark::State& state) { Lv2(state, 256); }
void BM_Vst3Block256(benchmark::State& state) { Vst3(state, 256); }
void BM_Vst2Block32(benchmark::State& state) { Vst2(state, 32); }
void BM_Lv2Block32(benchmark::State& state) { Lv2(state, 32); }
void BM_Vst3Block32(benchmark::State& state) { Vst3(state, 32); }

BENCHMARK(BM_Vst2Block256);
BENCHMARK(BM_Lv2Block256);
BENCHMARK(BM_Vst3Block256);
BENCHMARK(BM_Vst2Block32);
BENCHMARK(BM_Lv2Block32);
BENCHMARK(BM_Vst3Block32);

}  // namespace
