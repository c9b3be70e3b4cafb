// Sample rate, block size, switching off and on, and programs sent from a
// control thread while the audio thread runs blocks, as a host that breaks
// the VST 2 rule (these only while processing is stopped) would send them.
// The ThreadSanitizer build of this test must stay silent; whatever the
// interleaving, the block after the last change runs at the last rate set.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

struct Race {
    double lastRate = 0.0;
    int64_t blocksDuring = 0;
};

// runBlock runs on an audio thread of its own, block after block, while this
// thread makes kChanges changes in random order; both stop before it returns.
template <typename RunBlock>
Race race(kzuhost::Instance& host, uint32_t seed, RunBlock runBlock) {
    std::atomic<bool> stop{false};
    std::atomic<int64_t> blocks{0};
    std::thread audio([&]() {
        std::mt19937 random(seed + 1);
        while (!stop.load(std::memory_order_acquire)) {
            runBlock(1 + static_cast<int32_t>(random() % kLargestBlock));
            blocks.fetch_add(1, std::memory_order_relaxed);
        }
    });
    Race result;
    std::mt19937 random(seed);
    const int32_t programs = host.effect()->numPrograms;
    for (int change = 0; change < kChanges; ++change) {
        switch (random() % 4) {
            case 0:
                result.lastRate = kRates[random() % std::size(kRates)];
                host.setSampleRate(result.lastRate);
                break;
            case 1: host.setBlockSize(static_cast<int32_t>(random() % (2 * kLargestBlock))); break;
            case 2:
                host.suspend();
                host.resume();
                break;
            default: host.setProgram(static_cast<int32_t>(random() % static_cast<uint32_t>(programs)));
        }
        // Paced as a host's control thread is; flat out it would starve the audio.
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    result.blocksDuring = blocks.load(std::memory_order_relaxed);
    stop.store(true, std::memory_order_release);
    audio.join();
    return result;
}

class ConfigurationRace : public kzutest::RecorderTest {};

// The recording effect tells which rate each block's process was given.
TEST_F(ConfigurationRace, TheLastRateSetIsTheRateUsed) {
    std::unique_ptr<kzuhost::Instance> instance = create();
    ASSERT_NE(instance, nullptr);
    instance->setSampleRate(32000.0);
    instance->resume();
    kzutest::Channels channels(2, 2, kLargestBlock);
    const Race result = race(*instance, 7, [&](int32_t frames) {
        instance->processReplacing(channels.inputs(), channels.outputs(), frames);
    });
    ASSERT_GT(result.lastRate, 0.0);
    EXPECT_GT(result.blocksDuring, 0);

    kzutest::Recorder& r = recorder(*instance);
    instance->processReplacing(channels.inputs(), channels.outputs(), 16);
    EXPECT_TRUE(r.prepared);
    EXPECT_EQ(r.lastContext.sampleRate, result.lastRate);
    EXPECT_EQ(r.preparedSampleRate, result.lastRate);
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
    const Race result = race(host, 11, [&](int32_t frames) {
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
    ASSERT_GT(result.lastRate, 0.0);
    EXPECT_GT(result.blocksDuring, 0);
    EXPECT_EQ(outOfBound, 0);

    echo.set(echotest::slapTap());
    host.resume();
    EXPECT_EQ(echotest::slapDelayHeard(host), static_cast<size_t>(std::trunc(0.09 * result.lastRate)));
}

}  // namespace
