// A VST 3 host picks programs from two sides at once: its controller on a
// control thread (a program menu) and the processor's parameter queue on the
// audio thread (automation). Both load programs into the same instance, so
// the ThreadSanitizer build of this test must stay silent; the audio stays
// finite, and after the threads stop a pick from either side stands.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "vst3_render_rig.h"

namespace {

using echotest::Stereo;

constexpr int32_t kFrames = 64;
constexpr int32_t kBlocks = 3000;

double programValue(const vst3test::ParameterIds& ids, int32_t program) {
    return static_cast<double>(program) / ids.programSteps;
}

TEST(Vst3Threads, ProgramPicksFromTheControllerAndTheQueueAtOnce) {
    auto instance = vst3test::create();
    ASSERT_NE(instance, nullptr);
    const vst3test::ParameterIds ids = vst3test::parameterIds(*instance->controller());
    ASSERT_TRUE(ids.hasProgram);
    ASSERT_EQ(instance->start(vst3host::HostSetup{48000.0, kFrames}), "");

    std::atomic<bool> done{false};
    std::atomic<int64_t> controlPicks{0};
    std::thread control([&] {
        vst3host::IEditController& controller = *instance->controller();
        for (int32_t i = 0; !done.load(std::memory_order_relaxed); ++i) {
            controller.setParamNormalized(ids.program, programValue(ids, i % (ids.programSteps + 1)));
            EXPECT_GE(controller.getParamNormalized(ids.program), 0.0);
            controlPicks.fetch_add(1, std::memory_order_relaxed);
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
    });

    Stereo in = echotest::noise(kFrames, 0.5f, 31);
    Stereo out{kFrames};
    int64_t bad = 0;
    // The audio runs until the controller has picked alongside it for a while.
    for (int32_t block = 0; block < kBlocks || controlPicks.load() < 200; ++block) {
        instance->changes().add(ids.program, programValue(ids, block * 3 % (ids.programSteps + 1)), 5);
        float* inputs[2] = {in.left.data(), in.right.data()};
        float* outputs[2] = {out.left.data(), out.right.data()};
        ASSERT_EQ(instance->process(inputs, outputs, kFrames), vst3host::kResultOk);
        for (int32_t i = 0; i < kFrames; ++i)
            bad += !std::isfinite(out.left[i]) || !std::isfinite(out.right[i]);
    }
    done = true;
    control.join();
    EXPECT_EQ(bad, 0);

    // Quiet again: each side's pick is the program the controller shows.
    instance->controller()->setParamNormalized(ids.program, programValue(ids, 1));
    EXPECT_EQ(instance->controller()->getParamNormalized(ids.program), programValue(ids, 1));
    instance->changes().add(ids.program, programValue(ids, 3));
    float* inputs[2] = {in.left.data(), in.right.data()};
    float* outputs[2] = {out.left.data(), out.right.data()};
    ASSERT_EQ(instance->process(inputs, outputs, kFrames), vst3host::kResultOk);
    EXPECT_EQ(instance->controller()->getParamNormalized(ids.program), programValue(ids, 3));
}

}  // namespace
