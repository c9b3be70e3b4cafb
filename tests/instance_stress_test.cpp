// Many lifetimes and many neighbours: a host that scans, opens and closes
// instances all day must not lose memory, and instances that live side by
// side must not hear each other (the library keeps no state of its own).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "echo_rig.h"
#include "heap_in_use.h"
#include "output_bound.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using echotest::Echo;
using echotest::Settings;
using echotest::Stereo;

// Create, switch on at a rate, one block, close; false when the block was not sane.
bool liveOnce(double rate, uint32_t seed) {
    std::string error;
    std::unique_ptr<kzuhost::Instance> instance = kzuhost::Instance::create(echotest::library(), error);
    if (!instance) {
        ADD_FAILURE() << error;
        return false;
    }
    instance->setSampleRate(rate);
    instance->setBlockSize(64);
    instance->resume();
    const Stereo in = echotest::noise(64, 1.0f, seed);
    Stereo out(64);
    float* inputs[2] = {const_cast<float*>(in.left.data()), const_cast<float*>(in.right.data())};
    float* outputs[2] = {out.left.data(), out.right.data()};
    instance->processReplacing(inputs, outputs, 64);
    for (size_t i = 0; i < 64; ++i)
        if (!(std::fabs(out.left[i]) <= echotest::outputBound(in.left[i]))) return false;
    return true;  // the instance closes here
}

TEST(InstanceStress, TenThousandLifetimesLeaveNothingBehind) {
    constexpr int kLifetimes = 10000;
    // Mostly a low rate: every lifetime clears its whole line twice, and a
    // sanitizer's allocator hands out fresh pages for every one of them.
    const double rates[] = {44100.0, 48000.0, 96000.0, 22050.0};
    const auto rateOf = [&](int lifetime) { return lifetime % 50 == 0 ? rates[lifetime / 50 % 4] : 8000.0; };
    // The first lifetime settles what the runtime keeps for good (loader, locale).
    ASSERT_TRUE(liveOnce(44100.0, 1));
    const size_t before = kzutest::heapInUse();
    int insane = 0;
    for (int lifetime = 0; lifetime < kLifetimes; ++lifetime)
        if (!liveOnce(rateOf(lifetime), static_cast<uint32_t>(lifetime + 2))) ++insane;
    const size_t after = kzutest::heapInUse();
    EXPECT_EQ(insane, 0);
    // One lost value cell per lifetime would already be 40 kB.
    EXPECT_LE(after, before + 4096) << "heap grew by " << (after - before) << " bytes over " << kLifetimes
                                    << " lifetimes";
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "LeakSanitizer found leaks";
#endif
}

struct Neighbour {
    double rate;
    double tempo;
    int32_t block;
    Settings settings;
};

// Every instance different in rate, tempo, block size and settings; echoes
// of at most 0.1 s, so that a short render already carries them.
Neighbour neighbour(int k) {
    const double rates[] = {44100.0, 48000.0, 96000.0};
    Neighbour n;
    n.rate = rates[k % 3];
    n.tempo = 150.0 + 2.0 * k;
    n.block = 64 + 32 * (k % 5);
    n.settings = echotest::program(k % 5);
    n.settings.volume = -static_cast<float>(k % 7);
    n.settings.time = static_cast<float>(k % 2);  // "Slap" or "1/16"
    return n;
}

std::unique_ptr<Echo> start(const Neighbour& n) {
    std::unique_ptr<Echo> echo(new Echo(n.rate, n.settings, n.block));
    echo->host().setTempo(n.tempo);
    return echo;
}

TEST(InstanceStress, SixtyFourNeighboursEachSoundAsIfAlone) {
    constexpr int kInstances = 64;
    const Stereo in = echotest::noise(9600, 0.7f, 17);

    std::vector<std::unique_ptr<Echo>> alive;
    std::vector<Stereo> together(kInstances, Stereo(in.frames()));
    for (int k = 0; k < kInstances; ++k) alive.push_back(start(neighbour(k)));
    // One block of each in turn, as a host's audio thread walks its tracks.
    std::vector<size_t> rendered(kInstances, 0);
    for (bool more = true; more;) {
        more = false;
        for (int k = 0; k < kInstances; ++k) {
            if (rendered[k] == in.frames()) continue;
            const size_t end = std::min(in.frames(), rendered[k] + neighbour(k).block);
            alive[k]->render(in, together[k], rendered[k], end, neighbour(k).block);
            rendered[k] = end;
            more = true;
        }
    }
    alive.clear();

    for (int k = 0; k < kInstances; ++k) {
        const Stereo alone = start(neighbour(k))->render(in, neighbour(k).block);
        EXPECT_TRUE(together[k] == alone) << "instance " << k;
    }
}

}  // namespace
