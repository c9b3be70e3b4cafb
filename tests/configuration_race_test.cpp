// Sample rate, block size, switching off and on, and programs sent from a
// control thread while the audio thread runs blocks, as a host that breaks
// the VST 2 rule (these only while processing is stopped) would send them.
// The ThreadSanitizer build of this test must stay silent; whatever the
// interleaving, the block after the last change runs at the last rate set.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <random>
#include <thread>
#include <vector>

#include "echo_rig.h"
#include "output_bound.h"
#include "recorder_fixture.h"
#include "slap_delay.h"

namespace {

constexpr double kRates[] = {22050.0, 44100.0, 48000.0, 88200.0, 96000.0};
constexpr int32_t kLargestBlock = 64;
constexpr int kChanges = 400;

// runBlock runs on an audio thread of its own, block after block, while this
// thread makes kChanges changes in random order, each after at least one
// more block has run (so the two really overlap, however busy the machine);
// both stop before it returns with the last rate set.
template <typename RunBlock>
double race(kzuhost::Instance& host, uint32_t seed, RunBlock runBlock) {
    std::atomic<bool> stop{false};
    std::atomic<int64_t> blocks{0};
    std::thread audio([&]() {
        std::mt19937 random(seed + 1);
        while (!stop.load(std::memory_order_acquire)) {
            runBlock(1 + static_cast<int32_t>(random() % kLargestBlock));
            blocks.fetch_add(1, std::memory_order_release);
        }
    });
    double lastRate = 0.0;
    std::mt19937 random(seed);
    const int32_t programs = host.effect()->numPrograms;
    for (int change = 0; change < kChanges; ++change) {
        const int64_t seen = blocks.load(std::memory_order_acquire);
        while (blocks.load(std::memory_order_acquire) == seen) std::this_thread::yield();
        switch (random() % 4) {
            case 0:
                lastRate = kRates[random() % std::size(kRates)];
                host.setSampleRate(lastRate);
                break;
            case 1: host.setBlockSize(static_cast<int32_t>(random() % (2 * kLargestBlock))); break;
            case 2:
                host.suspend();
                host.resume();
                break;
            default: host.setProgram(static_cast<int32_t>(random() % static_cast<uint32_t>(programs)));
        }
    }
    stop.store(true, std::memory_order_release);
    audio.join();
    return lastRate;
}

class ConfigurationRace : public kzutest::RecorderTest {};

// The recording effect tells which rate each block's process was given.
TEST_F(ConfigurationRace, TheLastRateSetIsTheRateUsed) {
    std::unique_ptr<kzuhost::Instance> instance = create();
    ASSERT_NE(instance, nullptr);
    instance->setSampleRate(32000.0);
    instance->resume();
    kzutest::Channels channels(2, 2, kLargestBlock);
    const double lastRate = race(*instance, 7, [&](int32_t frames) {
        instance->processReplacing(channels.inputs(), channels.outputs(), frames);
    });
    ASSERT_GT(lastRate, 0.0);

    kzutest::Recorder& r = recorder(*instance);
    instance->processReplacing(channels.inputs(), channels.outputs(), 16);
    EXPECT_TRUE(r.prepared);
    EXPECT_EQ(r.lastContext.sampleRate, lastRate);
    EXPECT_EQ(r.preparedSampleRate, lastRate);
}

// The echo itself: prepare and reset never run beside process, every block
// stays within bounds, and afterwards the delay heard is the last rate's.
TEST(ConfigurationRaceOnTheEcho, StaysWholeAndRunsAtTheLastRate) {
    echotest::Echo echo(44100.0, echotest::program(4), kLargestBlock);
    kzuhost::Instance& host = echo.host();
    echotest::Noise noise(5);
    std::vector<float> inLeft(kLargestBlock), inRight(kLargestBlock);
    std::vector<float> outLeft(kLargestBlock), outRight(kLargestBlock);
    int64_t outOfBound = 0;
    const double lastRate = race(host, 11, [&](int32_t frames) {
        for (int32_t i = 0; i < frames; ++i) {
            inLeft[static_cast<size_t>(i)] = noise.next(1.0f);
            inRight[static_cast<size_t>(i)] = noise.next(1.0f);
        }
        float* inputs[2] = {inLeft.data(), inRight.data()};
        float* outputs[2] = {outLeft.data(), outRight.data()};
        host.processReplacing(inputs, outputs, frames);
        for (size_t i = 0; i < static_cast<size_t>(frames); ++i) {
            if (!(std::fabs(outLeft[i]) <= echotest::outputBound(inLeft[i]))) ++outOfBound;
            if (!(std::fabs(outRight[i]) <= echotest::outputBound(inRight[i]))) ++outOfBound;
        }
    });
    ASSERT_GT(lastRate, 0.0);
    EXPECT_EQ(outOfBound, 0);

    echo.set(echotest::slapTap());
    host.resume();
    EXPECT_EQ(echotest::slapDelayHeard(host), static_cast<size_t>(std::trunc(0.09 * lastRate)));
}

}  // namespace
