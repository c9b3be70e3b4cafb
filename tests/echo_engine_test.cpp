// The echo engine's inner state against its worked values: line sizes,
// coefficients, the delay time rule, what reset restores, what one block
// sets, and the small DSP records. Built against the effect directly, so the
// same checks run on every architecture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "delay_line.h"
#include "lanes.h"
#include "sample_rate_limit.h"
#include "saturator.h"
#include "smoother.h"
#include "tovi_kelst.h"

namespace {

using tovi::ToviKelst;

// Plain values by index: the same path the host's automation takes.
void setPlain(ToviKelst& echo, int32_t index, float plain) { echo.setPlainValue(index, plain); }

// One block of silence through process with the given rate and tempo.
void runBlock(ToviKelst& echo, double rate, double tempo, int32_t frames = 16) {
    std::vector<float> left(static_cast<size_t>(frames), 0.0f);
    std::vector<float> right(static_cast<size_t>(frames), 0.0f);
    float* inputs[2] = {left.data(), right.data()};
    float* outputs[2] = {left.data(), right.data()};
    kzu::ProcessContext context = {};
    context.inputs = inputs;
    context.outputs = outputs;
    context.numInputs = 2;
    context.numOutputs = 2;
    context.numFrames = frames;
    context.sampleRate = rate;
    context.tempo = tempo;
    echo.process(context);
}

TEST(EchoEngine, PrepareSizesTheLineForTheRate) {
    struct Case {
        double rate;
        size_t length;
        int32_t maxDelay;
    };
    const Case cases[] = {
        {44100.0, 262144, 136710},
        {48000.0, 262144, 148800},
        {96000.0, 524288, 297600},
        {8000.0, 32768, 24800},
        {4.0, 16, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        ToviKelst echo;
        echo.prepare(c.rate, 512);
        EXPECT_EQ(echo.delayLine.size(), c.length);
        EXPECT_EQ(echo.delayMask, static_cast<int32_t>(c.length) - 1);
        EXPECT_EQ(echo.maxDelay, c.maxDelay);
        EXPECT_EQ(echo.writeIndex, 0);
    }
}

// The bindings accept rates up to kMaximumSampleRate: the last float rate
// whose line still fits int32 indices. One float higher the line would need
// 2^31.
TEST(EchoEngine, LineAtTheHighestAcceptedRateFitsInt32) {
    const tovi::DelayLineSize highest = tovi::delayLineSize(kzu::kMaximumSampleRate);
    EXPECT_EQ(highest.length, int64_t(1) << 30);
    EXPECT_EQ(highest.maxDelay, 1073741759);
    const float oneHigher = std::nextafter(static_cast<float>(kzu::kMaximumSampleRate), INFINITY);
    EXPECT_EQ(tovi::delayLineSize(static_cast<double>(oneHigher)).length, int64_t(1) << 31);
}

TEST(EchoEngine, PrepareSetsRateDependentCoefficients) {
    ToviKelst echo;
    echo.prepare(44100.0, 512);
    EXPECT_NEAR(echo.delaySmoother.coefficient, 1.5116e-4f, 1e-8f);
    EXPECT_NEAR(echo.mixSmoother.coefficient, 1.1331e-3f, 1e-7f);
    EXPECT_EQ(echo.feedbackSmoother.coefficient, echo.mixSmoother.coefficient);
    EXPECT_EQ(echo.volumeSmoother.coefficient, echo.mixSmoother.coefficient);
    EXPECT_NEAR(echo.duck.attack, 7.530e-3f, 1e-6f);
    EXPECT_NEAR(echo.duck.release, 1.0307e-4f, 5e-8f);
    EXPECT_EQ(echo.slowModulator.increment, 0.55f / 44100.0f);
    EXPECT_EQ(echo.fastModulator.increment, 5.8f / 44100.0f);
}

TEST(EchoEngine, TinyRatesNeitherDivideByAlmostNothingNorSkipPhases) {
    ToviKelst echo;
    echo.prepare(4.0, 512);
    // r x T is at most 1: no smoothing.
    EXPECT_EQ(echo.delaySmoother.coefficient, 1.0f);
    EXPECT_EQ(echo.mixSmoother.coefficient, 1.0f);
    // 5.8 / 4 would step more than half a period per sample.
    EXPECT_EQ(echo.fastModulator.increment, 0.5f);
    EXPECT_EQ(echo.slowModulator.increment, 0.55f / 4.0f);
    EXPECT_EQ(tovi::smoothingCoefficient(50.0f, 0.02f), 1.0f);  // exactly 1 sample
    EXPECT_LT(tovi::smoothingCoefficient(51.0f, 0.02f), 1.0f);
}

TEST(EchoEngine, DelayTimeRule) {
    struct Case {
        int32_t k;
        float tempo;
        float rate;
        float samples;
        float tolerance;
    };
    const Case cases[] = {
        {0, 120.0f, 44100.0f, 3969.0f, 0.01f},         // "Slap": 90 ms at any tempo
        {0, 30.0f, 44100.0f, 3969.0f, 0.01f},          //
        {0, 998.0f, 48000.0f, 4320.0f, 0.01f},         //
        {6, 120.0f, 48000.0f, 24000.0f, 0.0f},         // "1/4" at 120
        {6, 120.0f, 44100.0f, 22050.0f, 0.0f},         //
        {1, 120.0f, 48000.0f, 6000.0f, 0.0f},          // "1/16"
        {8, 120.0f, 44100.0f, 44100.0f, 0.0f},         // "1/2"
        {8, 30.0f, 44100.0f, 44100.0f * 3.05f, 0.0f},  // 4 s, limited to 3.05 s
        {12, 120.0f, 44100.0f, 44100.0f, 0.0f},        // beyond the table: the last entry
        {2, 60.0f, 48000.0f, 15999.84f, 0.01f},        // 0.33333, not a third
        {5, 60.0f, 48000.0f, 32000.16f, 0.01f},        // 0.66667, not two thirds
        {1, 120.0f, 4.0f, 1.0f, 0.0f},                 // never below one sample
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "k " << c.k << " tempo " << c.tempo << " rate " << c.rate);
        EXPECT_NEAR(tovi::delayTimeSamples(c.k, c.tempo, c.rate), c.samples, c.tolerance);
    }
    EXPECT_EQ(tovi::kRhythms[2].quarterNotes, 0.33333f);
    EXPECT_EQ(tovi::kRhythms[5].quarterNotes, 0.66667f);
}

TEST(EchoEngine, ResetSetsSmoothersStraightToTheParameters) {
    struct Case {
        float time;
        float volume;
        float delay;
        float gain;
    };
    const Case cases[] = {
        {6.0f, 0.0f, 22050.0f, 1.0f},          // "1/4" at 120 beats per minute
        {8.0f, -24.0f, 44100.0f, 0.0630957f},  // "1/2"; 10^(-1.2)
        {0.0f, 6.0f, 3969.0f, 1.9952623f},     // "Slap"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        ToviKelst echo;
        echo.prepare(44100.0, 512);
        setPlain(echo, tovi::kTime, c.time);
        setPlain(echo, tovi::kVolume, c.volume);
        setPlain(echo, tovi::kMix, 100.0f);
        setPlain(echo, tovi::kFeedback, 110.0f);
        runBlock(echo, 44100.0, 120.0);  // moves targets, glides nothing yet
        echo.reset();
        EXPECT_NEAR(echo.delaySmoother.current, c.delay, 0.01f);
        EXPECT_EQ(echo.delaySmoother.current, echo.delaySmoother.target);
        EXPECT_NEAR(echo.volumeSmoother.current, c.gain, 1e-6f);
        EXPECT_EQ(echo.volumeSmoother.current, echo.volumeSmoother.target);
        EXPECT_EQ(echo.mixSmoother.current, 1.0f);
        EXPECT_EQ(echo.feedbackSmoother.current, 1.1f);
        EXPECT_EQ(echo.writeIndex, 0);
        EXPECT_EQ(echo.duck.envelope, 0.0f);
        EXPECT_EQ(echo.loFiHold.phase, 1.0f);
        EXPECT_EQ(echo.loFiHold.left, 0.0f);
        EXPECT_EQ(echo.lowpassLeft.state, 0.0f);
        EXPECT_EQ(echo.highpassRight.state, 0.0f);
    }
    ToviKelst echo;
    echo.prepare(44100.0, 512);
    EXPECT_EQ(echo.volumeSmoother.current, 1.0f);  // 0 dB is exactly unity
}

TEST(EchoEngine, ResetForgetsHistoryAndRestartsTheModulatorsApart) {
    ToviKelst echo;
    echo.prepare(44100.0, 512);
    std::fill(echo.delayLine.begin(), echo.delayLine.end(), 0.5f);
    echo.writeIndex = 77;
    echo.fresh = echo.maxDelay;
    echo.slowModulator.phase = 0.7f;
    echo.lowpassRight.state = 0.25f;
    echo.duck.envelope = 0.3f;
    echo.loFiHold.right = 0.1f;
    echo.loFiHold.phase = 0.2f;
    echo.reset();
    // Forgotten, not cleared: every tap reads silence.
    for (float t = 1.0f; t <= static_cast<float>(echo.maxDelay - 2); t += 0.75f)
        ASSERT_EQ(tovi::readLine(echo.delayLine.data(), echo.writeIndex, echo.delayMask, t, echo.fresh), 0.0f)
            << t;
    EXPECT_EQ(echo.writeIndex, 0);
    EXPECT_EQ(tovi::wobble(echo.slowModulator), 0.0f);
    EXPECT_NEAR(tovi::wobble(echo.fastModulator), 0.96f, 1e-6f);  // 0.3 of a period ahead
    EXPECT_EQ(echo.lowpassRight.state, 0.0f);
    EXPECT_EQ(echo.duck.envelope, 0.0f);
    EXPECT_EQ(echo.loFiHold.right, 0.0f);
    EXPECT_EQ(echo.loFiHold.phase, 1.0f);
}

TEST(EchoEngine, ResetBeforePrepareLeavesTheEmptyLineEmpty) {
    ToviKelst echo;
    echo.reset();
    EXPECT_TRUE(echo.delayLine.empty());
    EXPECT_EQ(echo.writeIndex, 0);
}

TEST(EchoEngine, BlockSetsToneCoefficientsFromAge) {
    struct Case {
        float age;
        float lowpass;
        float highpass;
    };
    const Case cases[] = {{0.0f, 0.819f, 0.00568f}, {100.0f, 0.269f, 0.0446f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.age);
        ToviKelst echo;
        echo.prepare(44100.0, 512);
        setPlain(echo, tovi::kAge, c.age);
        runBlock(echo, 44100.0, 120.0);
        EXPECT_NEAR(echo.lowpassLeft.coefficient, c.lowpass, 5e-4f);
        EXPECT_NEAR(echo.highpassLeft.coefficient, c.highpass, 5e-5f);
        EXPECT_EQ(echo.lowpassRight.coefficient, echo.lowpassLeft.coefficient);
        EXPECT_EQ(echo.highpassRight.coefficient, echo.highpassLeft.coefficient);
    }
}

TEST(EchoEngine, BlockTakesTheHostTempoOnlyWhenItIsSane) {
    struct Case {
        double tempo;
        float target;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // "1/4" at 48000 Hz: 24000 samples at the fallback of 120.
    const Case cases[] = {
        {120.0, 24000.0f}, {0.0, 24000.0f},     {1.0, 24000.0f},  {999.0, 24000.0f},
        {-5.0, 24000.0f},  {nan, 24000.0f},     {inf, 24000.0f},  {60.0, 48000.0f},
        {100.0, 28800.0f}, {998.0, 2885.7715f}, {1.5, 146400.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tempo);
        ToviKelst echo;
        echo.prepare(48000.0, 512);
        setPlain(echo, tovi::kTime, 6.0f);
        runBlock(echo, 48000.0, c.tempo);
        EXPECT_NEAR(echo.delaySmoother.target, c.target, 0.01f);
    }
}

TEST(EchoEngine, AMonoHostHearsTheRightSide) {
    // One input feeds both sides; with one output the right result, written
    // last, is what the channel keeps. Compared with a stereo block whose
    // inputs are both that one channel.
    constexpr int32_t kFrames = 3000;
    std::vector<float> input(kFrames);
    for (int32_t i = 0; i < kFrames; ++i)
        input[static_cast<size_t>(i)] = static_cast<float>(i % 97) * 0.01f - 0.45f;
    auto run = [&](int32_t channels, std::vector<float>& left, std::vector<float>& right) {
        ToviKelst echo;
        setPlain(echo, tovi::kTime, 0.0f);
        setPlain(echo, tovi::kWobble, 100.0f);
        echo.prepare(8000.0, kFrames);
        float* inputs[2] = {input.data(), input.data()};
        float* outputs[2] = {left.data(), right.data()};
        kzu::ProcessContext context = {};
        context.inputs = inputs;
        context.outputs = outputs;
        context.numInputs = channels;
        context.numOutputs = channels;
        context.numFrames = kFrames;
        context.sampleRate = 8000.0;
        context.tempo = 120.0;
        echo.process(context);
    };
    std::vector<float> stereoLeft(kFrames), stereoRight(kFrames), mono(kFrames), unused(kFrames, 7.0f);
    run(2, stereoLeft, stereoRight);
    run(1, mono, unused);
    EXPECT_EQ(mono, stereoRight);
    EXPECT_NE(mono, stereoLeft);  // wobble parts the sides
    EXPECT_EQ(unused, std::vector<float>(kFrames, 7.0f));
}

TEST(EchoEngine, SmootherSnapsOnceWithinAMillionth) {
    struct Case {
        float current;
        float target;
        float coefficient;
        float expected;
    };
    const Case cases[] = {
        {0.0f, 1.0f, 0.5f, 0.5f},    {0.0f, 1.0f, 1.0f, 1.0f},
        {0.0f, 1e-5f, 0.5f, 5e-6f},   // 5e-6 still to go: no snap
        {0.0f, 1e-5f, 0.95f, 1e-5f},  // 5e-7 to go after the step: snaps
        {3.0f, 3.0f, 0.1f, 3.0f},
    };
    for (const Case& c : cases) {
        tovi::Smoother smoother;
        smoother.current = c.current;
        smoother.target = c.target;
        smoother.coefficient = c.coefficient;
        EXPECT_EQ(tovi::glide(smoother), c.expected) << c.current << " -> " << c.target;
        EXPECT_EQ(smoother.current, c.expected);
    }
}

TEST(EchoEngine, GlideNeverStallsShortOfItsTarget) {
    // At a long delay a step can be smaller than half the spacing of floats:
    // the glide then moves by the smallest step instead, and lands.
    tovi::Smoother smoother;
    smoother.coefficient = tovi::smoothingCoefficient(48000.0f, 0.15f);
    smoother.jumpTo(18000.0f);
    smoother.target = 21600.0f;
    float previous = smoother.current;
    float lastStep = 1e9f;
    int32_t frames = 0;
    while (smoother.current != smoother.target && frames < 48000 * 10) {
        tovi::glide(smoother);
        const float step = smoother.current - previous;
        ASSERT_GT(step, 0.0f) << "stalled at " << smoother.current << " after " << frames;
        ASSERT_LE(step, lastStep) << frames;  // no click: never a larger step
        lastStep = step;
        previous = smoother.current;
        ++frames;
    }
    EXPECT_EQ(smoother.current, smoother.target);
}

TEST(EchoEngine, NextTowardsInLanesIsNextafter) {
    const float values[][2] = {
        {1.0f, 2.0f},           {1.0f, 0.5f},     {-1.0f, -2.0f},  {-1.0f, 0.0f},
        {0.0f, 1.0f},           {0.0f, -1.0f},    {-0.0f, 1.0f},   {21592.5f, 21600.0f},
        {146344.0f, 146400.0f}, {3.0e-38f, 0.0f}, {-1e-30f, 1.0f}, {16777216.0f, 1.0f},
    };
    for (const auto& v : values) {
        const tovi::Quad lanes =
            tovi::nextTowards(tovi::Quad{v[0], v[0], v[0], v[0]}, tovi::Quad{v[1], v[1], v[1], v[1]});
        const float expected = std::nextafter(v[0], v[1]);
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_EQ(std::memcmp(&lanes[lane], &expected, sizeof expected), 0)
                << v[0] << " towards " << v[1] << ": " << lanes[lane] << " against " << expected;
    }
}

TEST(EchoEngine, ModulatorRunsTwoParabolasLikeASine) {
    tovi::Modulator modulator;
    modulator.increment = 0.125f;
    const float expected[] = {0.0f, 0.75f, 1.0f, 0.75f, 0.0f, -0.75f, -1.0f, -0.75f, 0.0f, 0.75f};
    for (float value : expected) EXPECT_EQ(tovi::wobble(modulator), value);
    EXPECT_EQ(modulator.phase, 0.25f);  // wrapped once, never reaches 1
}

TEST(EchoEngine, SoftClipFollowsTanhAndNeverPassesOne) {
    EXPECT_EQ(tovi::saturate(0.0f), 0.0f);
    EXPECT_EQ(tovi::saturate(4.98f), 1.0f);
    EXPECT_EQ(tovi::saturate(-4.98f), -1.0f);
    EXPECT_EQ(tovi::saturate(1e30f), 1.0f);
    EXPECT_EQ(tovi::saturate(-std::numeric_limits<float>::infinity()), -1.0f);
    // Where the clamp takes over, the rational is already within 1e-6 of 1.
    EXPECT_NEAR(tovi::saturate(4.97f), 1.0f, 1e-6f);
    for (float x = -8.0f; x <= 8.0f; x += 1.0f / 1024.0f) {
        const float y = tovi::saturate(x);
        ASSERT_LE(std::fabs(y), 1.0f) << x;
        ASSERT_EQ(tovi::saturate(-x), -y) << x;
        // Single-precision close to tanh where it matters, never far off.
        const double tolerance = std::fabs(x) < 2.0f ? 3e-7 : 1e-4;
        ASSERT_NEAR(y, std::tanh(static_cast<double>(x)), tolerance) << x;
    }
}

}  // namespace
