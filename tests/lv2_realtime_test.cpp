// The LV2 plug-in's run neither allocates, locks nor makes a system call
// once activated, with the host's time arriving and the controls moving.
#include <gtest/gtest.h>

#include <string>

#include "allocation_probe.h"
#include "lock_probe.h"
#include "lv2_render_rig.h"
#include "without_system_calls.h"

namespace {

constexpr int kBlocks = 1000;
constexpr uint32_t kFrames = 256;

class Lv2RealTime : public ::testing::Test {
protected:
    void SetUp() override {
        instance = lv2host::Instance::create(lv2test::library(), 48000.0, lv2test::layout());
        ASSERT_NE(instance, nullptr);
        for (int32_t c = 0; c < instance->layout().inputs; ++c)
            for (uint32_t i = 0; i < kFrames; ++i) instance->audio(c)[i] = (i % 50 < 25) ? 0.5f : -0.5f;
        instance->activate();
        block(0);  // the first block after activate resets
    }

    // Every block sends a tempo and moves a control, so the paths that read
    // the atoms and write the cells run each time.
    void block(int i) {
        instance->clearTime();
        instance->sendTempo(i % 2 == 0 ? 100.0f : 130.0f);
        instance->control(i % echotest::kParameterCount) = static_cast<float>(i % 5);
        instance->run(kFrames);
    }

    std::unique_ptr<lv2host::Instance> instance;
};

TEST_F(Lv2RealTime, RunNeitherAllocatesNorLocks) {
#if !KZU_ALLOCATION_PROBE
    GTEST_SKIP() << "sanitizer build: allocation probe absent";
#else
    allocation_probe::Counting countingAllocations;
    lock_probe::Counting countingLocks;
    for (int i = 1; i <= kBlocks; ++i) block(i);
    EXPECT_EQ(countingAllocations.allocations(), 0);
    EXPECT_EQ(countingLocks.locks(), 0);
#endif
}

TEST_F(Lv2RealTime, RunMakesNoSystemCall) {
    if (!kzutest::systemCallFilterAvailable()) GTEST_SKIP() << "no system call filter here";
#if !KZU_ALLOCATION_PROBE
    GTEST_SKIP() << "sanitizer build: its runtime may call the kernel";
#else
    const std::string failure = kzutest::runWithoutSystemCalls([this] {
        for (int i = 1; i <= kBlocks; ++i) block(i);
        return true;
    });
    EXPECT_EQ(failure, "");
#endif
}

}  // namespace
