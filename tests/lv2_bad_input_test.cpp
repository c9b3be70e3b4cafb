// What a careless or hostile LV2 host may do: refused sample rates, no
// urid:map, ports connected to nothing, blocks of no frames. The answer is
// null, silence or nothing, never a crash.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "golden_renders.h"
#include "lv2_render_rig.h"
#include "sample_rate_limit.h"

namespace {

using lv2test::layout;
using lv2test::library;

TEST(Lv2Instantiate, RefusesTheRatesTheVst2PluginRefuses) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (double rate : {0.0, -44100.0, nan, inf, -inf, kzu::kMaximumSampleRate * 1.000001, 1e12}) {
        SCOPED_TRACE(rate);
        EXPECT_EQ(lv2host::Instance::create(library(), rate, layout()), nullptr);
    }
    for (double rate : {1.0, 44100.0, kzu::kMaximumSampleRate}) {
        SCOPED_TRACE(rate);
        EXPECT_NE(lv2host::Instance::create(library(), rate, layout()), nullptr);
    }
}

TEST(Lv2Instantiate, OffersOnePlugin) {
    EXPECT_EQ(library().second(), nullptr);
    EXPECT_STREQ(library().descriptor().URI, "urn:kalve-murdo:tovi-kelst");
}

// A host without urid:map (lv2apply is one) gets an instance that cannot
// read the time port: whatever arrives there, it runs at 120 beats per minute.
TEST(Lv2Instantiate, WithoutUridMapTheTempoIsTheFallback) {
    const echotest::Settings settings = golden::with(echotest::program(0), echotest::kTime, 1.0f);
    const echotest::Stereo in = echotest::phrase(24000, 48000.0, 0.7f);
    auto instance = lv2host::Instance::create(library(), 48000.0, layout(), false);
    ASSERT_NE(instance, nullptr);
    for (int32_t i = 0; i < echotest::kParameterCount; ++i) instance->control(i) = settings.plain(i);
    instance->sendTempo(60.0f);
    instance->activate();
    echotest::Stereo out(in.frames());
    for (size_t at = 0; at < in.frames(); at += 256) {
        const size_t n = std::min<size_t>(256, in.frames() - at);
        std::copy(&in.left[at], &in.left[at] + n, instance->audio(0));
        std::copy(&in.right[at], &in.right[at] + n, instance->audio(1));
        instance->run(static_cast<uint32_t>(n));
        std::copy(instance->audio(2), instance->audio(2) + n, &out.left[at]);
        std::copy(instance->audio(3), instance->audio(3) + n, &out.right[at]);
    }
    echotest::Echo vst2(48000.0, settings, 256);
    EXPECT_TRUE(out == vst2.render(in, 256));
}

TEST(Lv2Run, ABlockOfNoFramesTouchesNothing) {
    auto instance = lv2host::Instance::create(library(), 48000.0, layout());
    ASSERT_NE(instance, nullptr);
    instance->activate();
    const kzulv2::PortLayout ports = layout();
    for (int32_t c = ports.firstOutput(); c < ports.timePort(); ++c) instance->audio(c)[0] = 7.0f;
    instance->run(0);
    for (int32_t c = ports.firstOutput(); c < ports.timePort(); ++c) EXPECT_EQ(instance->audio(c)[0], 7.0f);
}

// Each port, alone, connected to nothing (null) for a run: the others work
// on; a missing output just is not written, a missing input is silence.
TEST(Lv2Run, PortsConnectedToNothing) {
    const kzulv2::PortLayout ports = layout();
    for (int32_t port = 0; port < ports.count(); ++port) {
        SCOPED_TRACE(port);
        auto instance = lv2host::Instance::create(library(), 48000.0, layout());
        ASSERT_NE(instance, nullptr);
        instance->connect(port, nullptr);
        instance->activate();
        for (int32_t c = 0; c < ports.inputs; ++c)
            for (uint32_t i = 0; i < 512; ++i) instance->audio(c)[i] = 0.25f;
        instance->run(512);
        instance->run(512);
        for (int32_t c = ports.firstOutput(); c < ports.timePort(); ++c) {
            if (c == port) continue;
            for (uint32_t i = 0; i < 512; ++i) ASSERT_TRUE(std::isfinite(instance->audio(c)[i]));
        }
    }
    auto instance = lv2host::Instance::create(library(), 48000.0, layout());
    ASSERT_NE(instance, nullptr);
    for (int32_t port = 0; port < ports.count(); ++port) instance->connect(port, nullptr);
    instance->activate();
    instance->run(512);
    // Inputs back, outputs still missing; then a silent input gives silence.
    for (int32_t c = 0; c < ports.inputs; ++c) instance->connect(c, instance->audio(c));
    instance->run(512);
    for (int32_t c = ports.firstOutput(); c < ports.timePort(); ++c) {
        instance->connect(c, instance->audio(c));
        instance->audio(c)[0] = 7.0f;
    }
    for (int32_t c = 0; c < ports.inputs; ++c) instance->audio(c)[0] = 0.0f;
    instance->run(1);
    for (int32_t c = ports.firstOutput(); c < ports.timePort(); ++c) EXPECT_EQ(instance->audio(c)[0], 0.0f);
}

// NaN from a control port leaves the value as it was (a VST 2 cell takes no
// NaN either); infinities clamp like any value beyond the range.
TEST(Lv2Run, NonFiniteControlValues) {
    const echotest::Settings settings = golden::with(echotest::program(0), echotest::kTime, 1.0f);
    const echotest::Stereo in = echotest::phrase(9600, 48000.0, 0.7f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (int32_t index = 0; index < echotest::kParameterCount; ++index) {
        SCOPED_TRACE(index);
        lv2test::Echo reference(48000.0, settings, 0.0f);
        const echotest::Stereo expected = reference.render(in, 256);
        lv2test::Echo poked(48000.0, settings, 0.0f);
        echotest::Stereo out(in.frames());
        poked.render(in, out, 0, 256);
        poked.set(index, nan);
        for (size_t at = 256; at < in.frames(); at += 256)
            poked.render(in, out, at, std::min(in.frames(), at + 256));
        EXPECT_TRUE(out == expected);

        lv2test::Echo high(48000.0, golden::with(settings, index, inf), 0.0f);
        lv2test::Echo highest(48000.0, golden::with(settings, index, 1e30f), 0.0f);
        EXPECT_TRUE(high.render(in, 256) == highest.render(in, 256));
    }
}

}  // namespace
