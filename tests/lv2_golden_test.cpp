// The LV2 plug-in against the VST 2 one, through our own minimal LV2 host
// on every architecture: the golden scenarios that ports can express must
// give the reference bits, and automation, preset loads, every control
// value and every kind of host tempo must give what the VST 2 plug-in gives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "golden_renders.h"
#include "lv2_render_rig.h"

namespace {

using echotest::Settings;
using echotest::Stereo;
using namespace golden;

template <typename Echo>
Stereo renderScenario(Echo& echo, const Scenario& scenario, size_t firstAutomatedBlock) {
    const size_t frames = static_cast<size_t>(scenario.rate * scenario.seconds);
    const Stereo in = echotest::phrase(frames, scenario.rate, scenario.level);
    Stereo out(frames);
    const size_t blocks = (frames + kBlock - 1) / kBlock;
    for (size_t block = 0; block < blocks; ++block) {
        if (block >= firstAutomatedBlock) automate(echo, scenario, block, blocks);
        const size_t begin = block * kBlock;
        echo.render(in, out, begin, std::min(frames, begin + kBlock));
    }
    return out;
}

Stereo renderLv2(const Scenario& scenario, size_t firstAutomatedBlock = 0) {
    lv2test::Echo echo(scenario.rate, scenario.settings, static_cast<float>(scenario.tempo));
    return renderScenario(echo, scenario, firstAutomatedBlock);
}

// The VST 2 plug-in under the same automation, with a program change made
// of the program's values, which is what an LV2 preset load is.
struct Vst2Echo {
    echotest::Echo echo;
    Vst2Echo(const Scenario& scenario) : echo(scenario.rate, scenario.settings, kBlock) {
        if (scenario.tempo > 0.0) echo.host().setTempo(scenario.tempo);
    }
    void set(int32_t index, float plain) { echo.set(index, plain); }
    void setProgram(int32_t index) { echo.set(echotest::program(index)); }
    void render(const Stereo& in, Stereo& out, size_t begin, size_t end) {
        echo.render(in, out, begin, end, kBlock);
    }
};

TEST(Lv2Golden, ScenariosThroughPortsMatchTheReferences) {
    const auto references = readReferences();
    ASSERT_FALSE(references.empty());
    int compared = 0;
    for (const Scenario& scenario : scenarios()) {
        // Automation from the first block and program changes are held
        // against the VST 2 plug-in below.
        if (scenario.automation == Automation::Sweep || scenario.automation == Automation::ProgramChange)
            continue;
        SCOPED_TRACE(scenario.name);
        const std::string difference =
            differenceFromReference(references, scenario.name, renderLv2(scenario));
        EXPECT_EQ(difference, "");
        ++compared;
    }
    EXPECT_EQ(compared, 23);
}

// An LV2 instance takes its settings from the ports at its first block, a
// VST 2 one at switch-on; automation therefore starts one block in.
TEST(Lv2Golden, AutomationAndPresetLoadsSoundAsUnderVst2) {
    for (const Scenario& scenario : scenarios()) {
        if (scenario.automation != Automation::Sweep && scenario.automation != Automation::ProgramChange)
            continue;
        SCOPED_TRACE(scenario.name);
        Vst2Echo vst2(scenario);
        const Stereo expected = renderScenario(vst2, scenario, 1);
        EXPECT_TRUE(renderLv2(scenario, 1) == expected);
    }
}

// Enough digits that the text reads back as the very float.
std::string text(float value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(value));
    return buffer;
}

// Each control at the edges, the default, values between float steps, a
// fractional Time and values beyond the range: the port must give the plain
// value that the VST 2 plug-in makes of the same text.
TEST(Lv2Controls, EveryPortValueSoundsAsTheSameSettingUnderVst2) {
    const tovi::ToviKelst effect;
    const Settings base = with(echotest::program(0), echotest::kTime, 1.0f);
    for (int32_t index = 0; index < effect.parameterCount(); ++index) {
        const kzu::Parameter& p = effect.parameters[static_cast<size_t>(index)];
        const float span = p.maximum - p.minimum;
        const std::vector<float> values = {
            p.minimum,        p.maximum,        p.defaultValue,   p.minimum + span / 3.0f,
            p.minimum + 0.1f, p.maximum - 0.1f, p.minimum - 1.0f, p.maximum + 1000.0f};
        for (float value : values) {
            SCOPED_TRACE(p.name + " " + std::to_string(value));
            lv2test::Echo lv2(48000.0, with(base, index, value), 0.0f);
            echotest::Echo vst2(48000.0, base, kBlock);
            if (p.kind == kzu::ParameterKind::Choice) {
                // A Choice takes its label as text: the nearest index.
                const long label = std::lround(std::min(std::max(value, p.minimum), p.maximum));
                ASSERT_TRUE(vst2.host().setParameterText(index, p.choices[static_cast<size_t>(label)]));
            } else {
                ASSERT_TRUE(vst2.host().setParameterText(index, text(value)));
            }
            vst2.host().resume();
            const Stereo in = echotest::phrase(9600, 48000.0, 0.7f);
            EXPECT_TRUE(lv2.render(in, kBlock) == vst2.render(in, kBlock));
        }
    }
}

// Volume 0 dB and Mix 0 %: the input comes out unchanged, to the bit.
TEST(Lv2Controls, ZeroDecibelsIsUnityGain) {
    Settings dry = echotest::program(0);
    dry.mix = 0.0f;
    lv2test::Echo echo(48000.0, dry, 0.0f);
    const Stereo in = echotest::phrase(9600, 48000.0, 0.7f);
    EXPECT_TRUE(echo.render(in, kBlock) == in);
}

// A port that keeps its value leaves the cell alone: a glide started by a
// change runs on as under VST 2, where the host sets the value once.
TEST(Lv2Controls, AnUnchangedPortLetsTheGlideRunOn) {
    const Settings base = with(echotest::program(0), echotest::kTime, 1.0f);
    lv2test::Echo lv2(48000.0, base, 0.0f);
    echotest::Echo vst2(48000.0, base, kBlock);
    const Stereo in = echotest::phrase(19200, 48000.0, 0.7f);
    Stereo lv2Out(in.frames());
    Stereo vst2Out(in.frames());
    lv2.render(in, lv2Out, 0, kBlock);
    vst2.render(in, vst2Out, 0, kBlock, kBlock);
    lv2.set(echotest::kTime, 8.0f);
    lv2.set(echotest::kVolume, -12.0f);
    vst2.set(echotest::kTime, 8.0f);
    vst2.set(echotest::kVolume, -12.0f);
    for (size_t at = kBlock; at < in.frames(); at += kBlock) {
        lv2.render(in, lv2Out, at, std::min(in.frames(), at + kBlock));
        vst2.render(in, vst2Out, at, std::min(in.frames(), at + kBlock), kBlock);
    }
    EXPECT_TRUE(lv2Out == vst2Out);
}

// What the host's time:Position says about the tempo, and what the VST 2
// host says in its place; either no time answer (tempo below 0 here) or a
// valid tempo of that value.
struct TempoCase {
    const char* name;
    const char* atomType;  // null: a position without beatsPerMinute
    double value;
    double vst2Tempo;  // below 0: the VST 2 host gives no time
};

TEST(Lv2Tempo, EveryHostTempoGivesWhatTheVst2PluginMakesOfIt) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const TempoCase cases[] = {
        {"no position", "", 0.0, -1.0},
        {"no beatsPerMinute", nullptr, 0.0, -1.0},
        {"float 100", LV2_ATOM__Float, 100.0, 100.0},
        {"double 90.5", LV2_ATOM__Double, 90.5, 90.5},
        {"int 75", LV2_ATOM__Int, 75.0, 75.0},
        {"long 140", LV2_ATOM__Long, 140.0, 140.0},
        {"zero", LV2_ATOM__Float, 0.0, 0.0},
        {"negative", LV2_ATOM__Float, -90.0, -90.0},
        {"NaN", LV2_ATOM__Double, nan, nan},
        {"infinite", LV2_ATOM__Double, inf, inf},
        {"huge", LV2_ATOM__Double, 1e12, 1e12},
        {"not a number atom", LV2_ATOM__String, 0.0, -1.0},
    };
    const Settings settings = with(echotest::program(0), echotest::kTime, 1.0f);
    const Stereo in = echotest::phrase(24000, 48000.0, 0.7f);
    for (const TempoCase& c : cases) {
        SCOPED_TRACE(c.name);
        lv2test::Echo lv2(48000.0, settings, 0.0f);
        lv2host::Instance& host = lv2.host();
        const std::string type = c.atomType != nullptr ? c.atomType : "";
        if (c.atomType == nullptr) {
            host.sendPosition(nullptr, nullptr, 0);
        } else if (type == LV2_ATOM__Float) {
            const float v = static_cast<float>(c.value);
            host.sendPosition(c.atomType, &v, sizeof v);
        } else if (type == LV2_ATOM__Double) {
            host.sendPosition(c.atomType, &c.value, sizeof c.value);
        } else if (type == LV2_ATOM__Int) {
            const int32_t v = static_cast<int32_t>(c.value);
            host.sendPosition(c.atomType, &v, sizeof v);
        } else if (type == LV2_ATOM__Long) {
            const int64_t v = static_cast<int64_t>(c.value);
            host.sendPosition(c.atomType, &v, sizeof v);
        } else if (type == LV2_ATOM__String) {
            host.sendPosition(c.atomType, "100", 4);
        }
        echotest::Echo vst2(48000.0, settings, kBlock);
        if (!(c.vst2Tempo < 0.0)) vst2.host().setTempo(c.vst2Tempo);
        EXPECT_TRUE(lv2.render(in, kBlock) == vst2.render(in, kBlock));
    }
}

// The tempo stays until the host sends another; a position without one
// brings back 120.
TEST(Lv2Tempo, TheLastPositionHolds) {
    const Settings settings = with(echotest::program(0), echotest::kTime, 1.0f);
    const Stereo in = echotest::phrase(24000, 48000.0, 0.7f);
    lv2test::Echo lv2(48000.0, settings, 100.0f);
    echotest::Echo vst2(48000.0, settings, kBlock);
    vst2.host().setTempo(100.0);
    Stereo lv2Out(in.frames());
    Stereo vst2Out(in.frames());
    const size_t half = in.frames() / 2;
    for (size_t at = 0; at < in.frames(); at += kBlock) {
        if (at == half) lv2.host().sendPosition(nullptr, nullptr, 0);
        if (at == half) vst2.host().setTempo(0.0);
        lv2.render(in, lv2Out, at, std::min(in.frames(), at + kBlock));
        vst2.render(in, vst2Out, at, std::min(in.frames(), at + kBlock), kBlock);
    }
    EXPECT_TRUE(lv2Out == vst2Out);
}

}  // namespace
