// tovikelst-count: a fixed workload for instruction counters (callgrind
// natively, qemu's execution log for the ARM builds). It loads the plug-in,
// sets it up, warms it, then runs a given number of blocks and nothing else,
// so two runs of different lengths differ only by those blocks. It prints
// where the plug-in's code lies in memory, for counters that must keep to it.
//
//   tovikelst-count PLUGIN SETUP BLOCK BLOCKS [RATE]
//
// SETUP is "default" (program 1), "everything" (feedback, age, wobble and
// duck at their top), "silent" (the default after a loud second, then
// silence: the decaying loop) or "events" (the default, with a program
// change and a chunk load every 100 blocks, as a host's control thread makes
// them between blocks). RATE defaults to 48000; tempo 100, stereo noise at
// half scale.
//
// With "events" each counted block lies between a call of blockBegins and
// one of blockEnds, functions of this program that do nothing, so a counter
// can tell the blocks apart (callgrind dumps before each blockBegins; qemu's
// log names both); the program lists the blocks that follow an event.
#include <dlfcn.h>
#include <link.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "noise.h"
#include "vst_host.h"

namespace {

using kzuhost::noise;

// The events' schedule: in every 100 blocks, a program change before the
// 25th and a chunk load before the 75th.
constexpr long kEventPeriod = 100;
constexpr long kProgramChangeAt = 25;
constexpr long kChunkLoadAt = 75;

struct CodeRange {
    const char* name;
    uintptr_t low = UINTPTR_MAX;
    uintptr_t high = 0;
};

// The executable segments of the loaded object whose path ends in name.
int findCode(dl_phdr_info* info, size_t, void* data) {
    CodeRange& range = *static_cast<CodeRange*>(data);
    const size_t length = std::strlen(info->dlpi_name);
    const size_t wanted = std::strlen(range.name);
    if (length < wanted || std::strcmp(info->dlpi_name + length - wanted, range.name) != 0) return 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const auto& header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD || (header.p_flags & PF_X) == 0) continue;
        const uintptr_t low = info->dlpi_addr + header.p_vaddr;
        const uintptr_t high = low + header.p_memsz;
        if (low < range.low) range.low = low;
        if (high > range.high) range.high = high;
    }
    return 1;
}

}  // namespace

// Markers around each counted block of "events"; kept out of line and
// unmerged, so each has its own address and name.
extern "C" __attribute__((noinline, used)) void blockBegins() { __asm__ volatile(""); }
extern "C" __attribute__((noinline, used)) void blockEnds() { __asm__ volatile("" ::: "memory"); }

int main(int argc, char** argv) {
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: %s PLUGIN default|everything|silent|events BLOCK BLOCKS [RATE]\n",
                     argv[0]);
        return 2;
    }
    const std::string path = std::strchr(argv[1], '/') ? argv[1] : std::string("./") + argv[1];
    const std::string setup = argv[2];
    const int32_t block = std::atoi(argv[3]);
    const long blocks = std::atol(argv[4]);
    const double rate = argc == 6 ? std::atof(argv[5]) : 48000.0;
    if (block < 1 || blocks < 0 || !(rate >= 1.0) ||
        (setup != "default" && setup != "everything" && setup != "silent" && setup != "events")) {
        std::fprintf(stderr, "tovikelst-count: bad setup, block, count or rate\n");
        return 2;
    }

    std::string error;
    std::unique_ptr<kzuhost::Library> library = kzuhost::Library::open(path, error);
    std::unique_ptr<kzuhost::Instance> echo = library ? kzuhost::Instance::create(*library, error) : nullptr;
    if (!echo) {
        std::fprintf(stderr, "tovikelst-count: %s\n", error.c_str());
        return 2;
    }
    echo->dispatch(effOpen);
    echo->setSampleRate(rate);
    echo->setBlockSize(block);
    echo->setTempo(100.0);
    // The chunk "events" loads: the default program's state, loaded while
    // the second program plays.
    std::vector<uint8_t> defaultState;
    if (setup == "events") defaultState = echo->getChunk();
    echo->dispatch(effSetProgram, 0, 0);
    if (setup == "everything") {
        // Through the plug-in's own text entry: plain values, no table here.
        const struct {
            int32_t index;
            const char* text;
        } top[] = {{2, "110"}, {3, "50"}, {4, "100"}, {5, "100"}, {6, "100"}};
        for (const auto& setting : top) echo->setParameterText(setting.index, setting.text);
    }
    echo->resume();

    const size_t size = static_cast<size_t>(block);
    std::vector<float> outLeft(size), outRight(size);
    float* outputs[2] = {outLeft.data(), outRight.data()};
    // With events (the counted run of "events" only), the control thread's
    // event, if any, before each block, and the markers round it.
    const bool events = setup == "events";
    auto runThrough = [&](std::vector<float>& left, std::vector<float>& right, long count, bool withEvents) {
        size_t at = 0;
        for (long i = 0; i < count; ++i) {
            if (withEvents && i % kEventPeriod == kProgramChangeAt) {
                echo->dispatch(effSetProgram, 0, 1);
                std::printf("block %ld program change\n", i);
            } else if (withEvents && i % kEventPeriod == kChunkLoadAt) {
                if (!echo->setChunk(defaultState)) {
                    std::fprintf(stderr, "tovikelst-count: the plug-in refused its own chunk\n");
                    std::exit(1);
                }
                std::printf("block %ld chunk load\n", i);
            }
            if (at + size > left.size()) at = 0;
            float* inputs[2] = {&left[at], &right[at]};
            if (withEvents) blockBegins();
            echo->processReplacing(inputs, outputs, block);
            if (withEvents) blockEnds();
            at += size;
        }
    };

    const long second = static_cast<long>(rate) / block;
    std::vector<float> left, right;
    if (setup == "silent") {
        const size_t loud = static_cast<size_t>(rate) + size;
        std::vector<float> loudLeft = noise(loud, 1.0f, 7), loudRight = noise(loud, 1.0f, 9);
        runThrough(loudLeft, loudRight, second + 1, false);
        left.assign(size, 0.0f);
        right.assign(size, 0.0f);
    } else {
        left = noise(size_t{1} << 16 > size ? size_t{1} << 16 : size, 0.5f, 3);
        right = noise(left.size(), 0.5f, 5);
    }
    // Warming first: the count is meant for the loop in its steady state,
    // caches and branch history included, and past the line's length (3.1 s)
    // after the switch-on, when a reset's forgetting is over.
    runThrough(left, right, 4 * second + 2, false);

    CodeRange range;
    range.name = std::strrchr(path.c_str(), '/') + 1;
    dl_iterate_phdr(findCode, &range);
    std::printf("code 0x%" PRIxPTR " 0x%" PRIxPTR "\n", range.low, range.high);
    std::fflush(stdout);

    runThrough(left, right, blocks, events);
    // The last block's dump (callgrind dumps before each marker).
    if (events) blockBegins();
    return 0;
}
