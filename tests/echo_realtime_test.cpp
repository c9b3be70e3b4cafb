// The echo on the audio thread: once switched on, a thousand blocks through
// processReplacing allocate nothing, take no lock and make no system call,
// also while parameters, tempo, programs and block sizes change between
// blocks and the input turns bad. Only a rate change while switched on
// makes a block allocate.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "allocation_probe.h"
#include "echo_rig.h"
#include "lock_probe.h"
#include "without_system_calls.h"

namespace {

using echotest::Echo;
using echotest::Settings;
using echotest::Stereo;

constexpr int kBlocks = 1000;
constexpr int32_t kLargestBlock = 512;

// Everything running: lo-fi, wobble, ducking and the loop at its hottest.
Settings everythingOn() { return Settings{6.0f, 1.0f, 110.0f, 70.0f, 100.0f, 100.0f, 100.0f}; }

class EchoRealTime : public ::testing::Test {
protected:
    void SetUp() override {
        echo.host().setTempo(100.0);
        float* inputs[2] = {in.left.data(), in.right.data()};
        float* outputs[2] = {out.left.data(), out.right.data()};
        echo.host().processReplacing(inputs, outputs, kLargestBlock);
        in.left[100] = std::numeric_limits<float>::quiet_NaN();
        in.right[200] = std::numeric_limits<float>::infinity();
    }

    // Block i of the run; between blocks, what a host's other threads and
    // its automation would do.
    void between(int i) {
        switch (i % 100) {
            case 10: echo.set(echotest::kTime, static_cast<float>(i / 100 % 9)); break;
            case 20: echo.set(echotest::kAge, i % 200 == 20 ? 30.0f : 100.0f); break;
            case 30: echo.host().setTempo(60.0 + i / 10); break;
            case 40: echo.host().clearTimeInfo(); break;
            case 50: echo.host().setProgram(i / 100 % 5); break;  // a reset in the next block
            case 60: echo.set(everythingOn()); break;
            default: break;
        }
    }
    int32_t framesOf(int i) const {
        static const int32_t sizes[] = {256, 333, 1, 64, 512, 7};
        return sizes[i % 6];
    }
    void block(int i) {
        float* inputs[2] = {in.left.data(), in.right.data()};
        float* outputs[2] = {out.left.data(), out.right.data()};
        echo.host().processReplacing(inputs, outputs, framesOf(i));
    }

    Echo echo{48000.0, everythingOn(), kLargestBlock};
    Stereo in = echotest::noise(kLargestBlock, 1.0f, 17);
    Stereo out{kLargestBlock};
};

TEST_F(EchoRealTime, BlocksNeitherAllocateNorLock) {
#if !KZU_ALLOCATION_PROBE
    GTEST_SKIP() << "sanitizer build: allocation probe absent";
#else
    int64_t allocations = 0;
    int64_t locks = 0;
    for (int i = 0; i < kBlocks; ++i) {
        between(i);
        allocation_probe::Counting countingAllocations;
        lock_probe::Counting countingLocks;
        block(i);
        allocations += countingAllocations.allocations();
        locks += countingLocks.locks();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(locks, 0);

    // The probes do see what they are meant to see.
    {
        allocation_probe::Counting countingAllocations;
        lock_probe::Counting countingLocks;
        std::vector<float> heap(3);
        pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
        pthread_mutex_lock(&mutex);
        pthread_mutex_unlock(&mutex);
        EXPECT_GE(countingAllocations.allocations(), 1);
        EXPECT_EQ(countingLocks.locks(), 1);
    }
#endif
}

// The one exception: a host that changes the rate without switching the
// plug-in off and on makes the next block size the line for it.
TEST_F(EchoRealTime, OnlyARateChangeWhileSwitchedOnAllocatesInABlock) {
#if !KZU_ALLOCATION_PROBE
    GTEST_SKIP() << "sanitizer build: allocation probe absent";
#else
    auto allocationsOfABlock = [&](int i) {
        allocation_probe::Counting countingAllocations;
        block(i);
        return countingAllocations.allocations();
    };
    echo.host().setSampleRate(96000.0);
    EXPECT_GE(allocationsOfABlock(0), 1);
    EXPECT_EQ(allocationsOfABlock(1), 0);
    echo.host().suspend();
    echo.host().setSampleRate(44100.0);
    echo.host().resume();  // prepares here, on the control thread
    EXPECT_EQ(allocationsOfABlock(2), 0);
#endif
}

TEST_F(EchoRealTime, BlocksMakeNoSystemCall) {
    if (!kzutest::systemCallFilterAvailable()) GTEST_SKIP() << "no system call filter here";
#if !KZU_ALLOCATION_PROBE
    GTEST_SKIP() << "sanitizer build: its runtime may call the kernel";
#else
    const std::string failure = kzutest::runWithoutSystemCalls([this] {
        for (int i = 0; i < kBlocks; ++i) {
            between(i);
            block(i);
        }
        return std::isfinite(out.left[0]);
    });
    EXPECT_EQ(failure, "");
#endif
}

}  // namespace
