// Cost of one stereo frame through processReplacing of the built plug-in, as
// a host pays it, next to two instances of Debian's ZamDelay (mono) on the
// same signal. Reported as ns/frame and, after the run, as the ratio to the
// ZamDelay pair of the same run; then the heap one instance holds at 48 and
// 96 kHz. Run by hand (make bench).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "heap_in_use.h"
#include "noise.h"
#include "per_frame.h"
#include "program_table.h"
#include "vst_host.h"

namespace {

constexpr double kRate = 48000.0;
constexpr const char* kZamDelay = "/usr/lib/vst/ZamDelay-vst.so";

using kzuhost::noise;

struct Loaded {
    std::unique_ptr<kzuhost::Library> library;
    std::vector<std::unique_ptr<kzuhost::Instance>> instances;
};

bool load(Loaded& loaded, const char* path, int count, int32_t block, benchmark::State& state) {
    std::string error;
    loaded.library = kzuhost::Library::open(path, error);
    for (int i = 0; loaded.library && i < count; ++i) {
        std::unique_ptr<kzuhost::Instance> instance = kzuhost::Instance::create(*loaded.library, error);
        if (!instance) break;
        // DPF plug-ins such as ZamDelay build their processor only on effOpen.
        instance->dispatch(effOpen);
        instance->setSampleRate(kRate);
        instance->setBlockSize(block);
        instance->setTempo(100.0);
        loaded.instances.push_back(std::move(instance));
    }
    if (static_cast<int>(loaded.instances.size()) != count) {
        state.SkipWithError(error.c_str());
        return false;
    }
    return true;
}

// Tovi Kelst plain settings: Volume dB, Time label, Feedback, Mix, Age, Wobble, Duck.
struct Settings {
    float plain[tovi::kParameterCount];
};
Settings programSettings(int32_t program) {
    Settings settings;
    std::copy(std::begin(tovi::kPrograms[program].plainValues),
              std::end(tovi::kPrograms[program].plainValues), settings.plain);
    return settings;
}
const Settings kDefaultProgram = programSettings(0);
const Settings kEverythingOn = {{0.0f, 4.0f, 110.0f, 50.0f, 100.0f, 100.0f, 100.0f}};

void setUp(kzuhost::Instance& instance, const Settings& settings) {
    for (int32_t i = 0; i < tovi::kParameterCount; ++i)
        instance.setParameter(i, tovi::normalisedValue(i, settings.plain[i]));
    instance.resume();
}

// One block of a long signal per iteration, wrapping round.
class Feed {
public:
    Feed(std::vector<float> left, std::vector<float> right, int32_t block)
        : left_(std::move(left)), right_(std::move(right)), block_(block),
          outLeft_(static_cast<size_t>(block)), outRight_(static_cast<size_t>(block)) {}

    void next(kzuhost::Instance& instance) {
        if (at_ + static_cast<size_t>(block_) > left_.size()) at_ = 0;
        float* inputs[2] = {&left_[at_], &right_[at_]};
        float* outputs[2] = {outLeft_.data(), outRight_.data()};
        instance.processReplacing(inputs, outputs, block_);
        at_ += static_cast<size_t>(block_);
    }
    // The same input, one channel each, for two mono instances.
    void nextMono(kzuhost::Instance& first, kzuhost::Instance& second) {
        if (at_ + static_cast<size_t>(block_) > left_.size()) at_ = 0;
        float* inLeft[1] = {&left_[at_]};
        float* outLeft[1] = {outLeft_.data()};
        float* inRight[1] = {&right_[at_]};
        float* outRight[1] = {outRight_.data()};
        first.processReplacing(inLeft, outLeft, block_);
        second.processReplacing(inRight, outRight, block_);
        at_ += static_cast<size_t>(block_);
    }
    const std::vector<float>& lastLeft() const { return outLeft_; }

private:
    std::vector<float> left_, right_;
    int32_t block_;
    size_t at_ = 0;
    std::vector<float> outLeft_, outRight_;
};

Feed signal(int32_t block) { return Feed(noise(1 << 16, 0.5f, 3), noise(1 << 16, 0.5f, 5), block); }

void ToviKelst(benchmark::State& state, const Settings& settings, int32_t block,
               const char* plugin = TOVIKELST_PLUGIN) {
    Loaded loaded;
    if (!load(loaded, plugin, 1, block, state)) return;
    kzuhost::Instance& echo = *loaded.instances[0];
    setUp(echo, settings);
    Feed feed = signal(block);
    for (int i = 0; i < 200; ++i) feed.next(echo);  // fill the loop
    for (auto _ : state) {
        feed.next(echo);
        benchmark::DoNotOptimize(feed.lastLeft().data());
    }
    reportPerFrame(state, block);
}

void BM_ToviKelstDefault(benchmark::State& state) { ToviKelst(state, kDefaultProgram, 256); }
void BM_ToviKelstEverythingOn(benchmark::State& state) { ToviKelst(state, kEverythingOn, 256); }
void BM_ToviKelstBlock32(benchmark::State& state) { ToviKelst(state, kDefaultProgram, 32); }
#ifdef TOVIKELST_BASELINE_PLUGIN
// The same plug-in held to the echo loop built for every x86_64 processor.
void BM_ToviKelstDefaultBaselineLoop(benchmark::State& state) {
    ToviKelst(state, kDefaultProgram, 256, TOVIKELST_BASELINE_PLUGIN);
}
#endif

// After a loud burst the loop decays towards zero: the denormal range,
// where an unguarded loop would slow down many times over.
void BM_ToviKelstSilentTail(benchmark::State& state) {
    constexpr int32_t kBlock = 256;
    Loaded loaded;
    if (!load(loaded, TOVIKELST_PLUGIN, 1, kBlock, state)) return;
    kzuhost::Instance& echo = *loaded.instances[0];
    setUp(echo, kDefaultProgram);
    Feed burst(noise(48000, 1.0f, 7), noise(48000, 1.0f, 9), kBlock);
    for (int i = 0; i < 187; ++i) burst.next(echo);  // one second of full-scale noise
    Feed silence(std::vector<float>(kBlock, 0.0f), std::vector<float>(kBlock, 0.0f), kBlock);
    for (auto _ : state) {
        silence.next(echo);
        benchmark::DoNotOptimize(silence.lastLeft().data());
    }
    reportPerFrame(state, kBlock);
}

// The peer: two mono ZamDelay instances, one per channel, default settings
// with some feedback.
void BM_ZamDelayPair(benchmark::State& state) {
    constexpr int32_t kBlock = 256;
    Loaded loaded;
    if (!load(loaded, kZamDelay, 2, kBlock, state)) return;
    for (auto& instance : loaded.instances) {
        instance->setParameter(7, 0.5f);  // Feedback
        instance->resume();
    }
    Feed feed = signal(kBlock);
    for (int i = 0; i < 200; ++i) feed.nextMono(*loaded.instances[0], *loaded.instances[1]);
    for (auto _ : state) {
        feed.nextMono(*loaded.instances[0], *loaded.instances[1]);
        benchmark::DoNotOptimize(feed.lastLeft().data());
    }
    reportPerFrame(state, kBlock);
}

BENCHMARK(BM_ZamDelayPair);
BENCHMARK(BM_ToviKelstDefault);
BENCHMARK(BM_ToviKelstEverythingOn);
BENCHMARK(BM_ToviKelstSilentTail);
BENCHMARK(BM_ToviKelstBlock32);
#ifdef TOVIKELST_BASELINE_PLUGIN
BENCHMARK(BM_ToviKelstDefaultBaselineLoop);
#endif

// Keeps each benchmark's ns/frame for the ratios printed after the table:
// the median when the runs are repeated (a shared machine's stray slow run
// then moves nothing), else the one run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const auto counter = run.counters.find("ns/frame");
            if (counter == run.counters.end() || run.error_occurred) continue;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            keep(run.run_name.str(), counter->second.value);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void printRatios() const {
        double peer = 0.0;
        for (const auto& entry : perFrame_)
            if (entry.first == "BM_ZamDelayPair") peer = entry.second;
        if (peer <= 0.0) {
            std::printf("ratio to two ZamDelay instances: no ZamDelay run (is zam-plugins installed?)\n");
            return;
        }
        for (const auto& entry : perFrame_) {
            if (entry.first == "BM_ZamDelayPair") continue;
            std::printf("ratio to two ZamDelay instances, same run: %-34s %.2f\n", entry.first.c_str(),
                        entry.second / peer);
        }
    }

private:
    void keep(const std::string& name, double nsPerFrame) {
        for (auto& entry : perFrame_)
            if (entry.first == name) {
                entry.second = nsPerFrame;
                return;
            }
        perFrame_.push_back({name, nsPerFrame});
    }

    std::vector<std::pair<std::string, double>> perFrame_;
};

// Heap held by one switched-on instance (record, parameters, delay line).
void printMemoryPerInstance() {
    std::string error;
    std::unique_ptr<kzuhost::Library> library = kzuhost::Library::open(TOVIKELST_PLUGIN, error);
    if (!library) {
        std::printf("memory per instance: %s\n", error.c_str());
        return;
    }
    for (const double rate : {48000.0, 96000.0}) {
        const size_t before = kzutest::heapInUse();
        std::unique_ptr<kzuhost::Instance> instance = kzuhost::Instance::create(*library, error);
        if (!instance) return;
        instance->dispatch(effOpen);
        instance->setSampleRate(rate);
        instance->setBlockSize(256);
        instance->resume();
        const size_t after = kzutest::heapInUse();
        std::printf("memory per instance at %.0f kHz: %zu bytes (%.2f MiB)\n", rate / 1000.0, after - before,
                    static_cast<double>(after - before) / 1048576.0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.printRatios();
    printMemoryPerInstance();
    return 0;
}
