#include <benchmark/benchmark.h>
#include "vst_host.h"
static void openPlugin(benchmark::State& state) {
    for (auto _ : state) {
        std::string error;
        auto library = kzuhost::Library::open(TOVIKELST_PLUGIN, error);
        benchmark::DoNotOptimize(library.get());
    }
}
BENCHMARK(openPlugin);
