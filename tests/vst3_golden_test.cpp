// The VST 3 plug-in against the VST 2 references, through our own minimal
// VST 3 host on every architecture. A VST 3 host's changes take effect at
// the start of their block, so every golden scenario (automation and the
// program change included, sent as queue points before the block) must give
// the reference bits; so must every kind of host tempo, and bypass must hand
// the input through untouched and leave nothing of the past behind.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "golden_renders.h"
#include "vst3_render_rig.h"

namespace {

using echotest::Settings;
using echotest::Stereo;
using namespace golden;

TEST(Vst3Golden, EveryScenarioMatchesItsReference) {
    const auto references = readReferences();
    ASSERT_FALSE(references.empty());
    for (const Scenario& scenario : scenarios()) {
        SCOPED_TRACE(scenario.name);
        EXPECT_EQ(differenceFromReference(references, scenario.name, vst3test::renderScenario(scenario)), "");
    }
}

// What the process context says of the tempo, and what the VST 2 host says
// in its place: no time answer (below 0 here) or a valid tempo of that value.
struct TempoCase {
    const char* name;
    bool context;  // a process context at all
    bool valid;    // its tempo flagged valid
    double tempo;
    double vst2Tempo;
};

TEST(Vst3Tempo, EveryHostTempoGivesWhatTheVst2PluginMakesOfIt) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const TempoCase cases[] = {
        {"no context", false, false, 0.0, -1.0}, {"tempo not valid", true, false, 60.0, -1.0},
        {"100", true, true, 100.0, 100.0},       {"90.5", true, true, 90.5, 90.5},
        {"zero", true, true, 0.0, 0.0},          {"negative", true, true, -90.0, -90.0},
        {"NaN", true, true, nan, nan},           {"infinite", true, true, inf, inf},
        {"huge", true, true, 1e12, 1e12},
    };
    const Settings settings = with(echotest::program(0), echotest::kTime, 1.0f);
    const Stereo in = echotest::phrase(24000, 48000.0, 0.7f);
    for (const TempoCase& c : cases) {
        SCOPED_TRACE(c.name);
        vst3test::Echo vst3(48000.0, settings, 0.0, kBlock);
        ASSERT_TRUE(vst3);
        vst3.host().sendContext = c.context;
        vst3.host().context().tempo = c.tempo;
        if (c.valid) vst3.host().context().state |= vst3host::ProcessContext::kTempoValid;
        echotest::Echo vst2(48000.0, settings, kBlock);
        if (!(c.vst2Tempo < 0.0)) vst2.host().setTempo(c.vst2Tempo);
        EXPECT_TRUE(vst3.render(in, kBlock) == vst2.render(in, kBlock));
    }
}

// A host that stops sending a valid tempo brings back 120 from that block on.
TEST(Vst3Tempo, EachBlockTakesItsOwnContext) {
    const Settings settings = with(echotest::program(0), echotest::kTime, 1.0f);
    const Stereo in = echotest::phrase(24000, 48000.0, 0.7f);
    vst3test::Echo vst3(48000.0, settings, 100.0, kBlock);
    ASSERT_TRUE(vst3);
    echotest::Echo vst2(48000.0, settings, kBlock);
    vst2.host().setTempo(100.0);
    Stereo vst3Out(in.frames());
    Stereo vst2Out(in.frames());
    const size_t half = in.frames() / 2;
    for (size_t at = 0; at < in.frames(); at += kBlock) {
        if (at == half) {
            vst3.host().setTempo(0.0);
            vst2.host().clearTimeInfo();
        }
        vst3.render(in, vst3Out, at, std::min(in.frames(), at + kBlock));
        vst2.render(in, vst2Out, at, std::min(in.frames(), at + kBlock), kBlock);
    }
    EXPECT_TRUE(vst3Out == vst2Out);
}

// Several points in one queue: the last one is the block's value, wherever
// the points lie in the block.
TEST(Vst3Automation, TheLastPointOfAQueueTakesEffectAtTheBlockStart) {
    const Settings settings = with(echotest::program(0), echotest::kTime, 1.0f);
    const Stereo in = echotest::phrase(24000, 48000.0, 0.7f);
    vst3test::Echo vst3(48000.0, settings, 0.0, kBlock);
    ASSERT_TRUE(vst3);
    echotest::Echo vst2(48000.0, settings, kBlock);
    Stereo vst3Out(in.frames());
    Stereo vst2Out(in.frames());
    for (size_t at = 0, block = 0; at < in.frames(); at += kBlock, ++block) {
        if (block % 5 == 3) {
            const float age = static_cast<float>(block % 11) * 10.0f;
            const vst3host::ParamID id = vst3.ids().controls[echotest::kAge];
            vst3.host().changes().add(id, 0.9, 0);
            vst3.host().changes().add(id, 0.1, 17);
            vst3.host().changes().add(id, echotest::normalised(echotest::kAge, age), kBlock - 1);
            vst2.set(echotest::kAge, age);
        }
        vst3.render(in, vst3Out, at, std::min(in.frames(), at + kBlock));
        vst2.render(in, vst2Out, at, std::min(in.frames(), at + kBlock), kBlock);
    }
    EXPECT_TRUE(vst3Out == vst2Out);
}

// Each program picked through the program-change parameter sounds as the
// VST 2 plug-in's program change, made mid-stream; another program comes
// first, so that each pick is a change.
TEST(Vst3Programs, TheProgramChangeParameterPicksEachProgram) {
    const Stereo in = echotest::phrase(48000, 48000.0, 0.7f);
    for (int32_t program = 0; program < tovi::kProgramCount; ++program) {
        SCOPED_TRACE(program);
        vst3test::Echo vst3(48000.0, echotest::program(0), 0.0, kBlock);
        ASSERT_TRUE(vst3);
        echotest::Echo vst2(48000.0, echotest::program(0), kBlock);
        Stereo vst3Out(in.frames());
        Stereo vst2Out(in.frames());
        for (size_t at = 0, block = 0; at < in.frames(); at += kBlock, ++block) {
            const int32_t picked = block == 10 ? (program + 1) % tovi::kProgramCount : program;
            if (block == 10 || block == 40) {
                vst3.setProgram(picked);
                vst2.setProgram(picked);
            }
            vst3.render(in, vst3Out, at, std::min(in.frames(), at + kBlock));
            vst2.render(in, vst2Out, at, std::min(in.frames(), at + kBlock), kBlock);
        }
        EXPECT_TRUE(vst3Out == vst2Out);
    }
}

// Bypassed, the input comes out as it went in, to the bit, echoes and all
// settings notwithstanding; once bypass ends, the echo starts afresh: what
// was played before or during bypass is not heard again.
TEST(Vst3Bypass, PassesTheInputThroughAndLeavesNothingStale) {
    const Settings loud = with(with(echotest::program(4), echotest::kTime, 1.0f), echotest::kVolume, 6.0f);
    const Stereo in = echotest::noise(48000, 0.8f, 11);
    const size_t bypassFrom = 40 * kBlock;
    const size_t bypassTo = 120 * kBlock;
    vst3test::Echo vst3(48000.0, loud, 120.0, kBlock);
    ASSERT_TRUE(vst3);
    Stereo out(in.frames());
    for (size_t at = 0; at < in.frames(); at += kBlock) {
        if (at == bypassFrom) vst3.setBypass(true);
        if (at == bypassTo) vst3.setBypass(false);
        vst3.render(in, out, at, std::min(in.frames(), at + kBlock));
    }
    Stereo passed(bypassTo - bypassFrom);
    Stereo given(bypassTo - bypassFrom);
    for (size_t i = 0; i < passed.frames(); ++i) {
        passed.left[i] = out.left[bypassFrom + i];
        passed.right[i] = out.right[bypassFrom + i];
        given.left[i] = in.left[bypassFrom + i];
        given.right[i] = in.right[bypassFrom + i];
    }
    EXPECT_TRUE(passed == given);

    // After bypass: what a fresh instance makes of the same input from there.
    vst3test::Echo fresh(48000.0, loud, 120.0, kBlock);
    ASSERT_TRUE(fresh);
    Stereo after(in.frames() - bypassTo);
    Stereo freshIn(after.frames());
    Stereo ours(after.frames());
    for (size_t i = 0; i < after.frames(); ++i) {
        freshIn.left[i] = in.left[bypassTo + i];
        freshIn.right[i] = in.right[bypassTo + i];
        ours.left[i] = out.left[bypassTo + i];
        ours.right[i] = out.right[bypassTo + i];
    }
    EXPECT_TRUE(ours == fresh.render(freshIn, kBlock));
}

}  // namespace
