// Choosing a factory program: at framework level, through effSetProgram of
// the real dispatcher, and through the built plug-in, where the echo history
// shows that the reset arrives with the next block.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "built_plugin_fixture.h"
#include "plugin_factory.h"
#include "probe_entry_fixture.h"
#include "probe_plugin.h"
#include "program_table.h"
#include "vst_host.h"

using kzutest::Notification;
using kzutest::ProbePlugin;

namespace {

// Five presets over the eight parameters of addEveryKind.
void addPresets(ProbePlugin& probe) {
    std::vector<std::vector<float>> lists = {
        {-6.0f, 2.0f, 200.0f},                                               // short, one out of range
        {-12.0f, 8.0f, 11.0f, 1.0f, 3.0f, 200.0f, 0.25f, 5.0f, 9.0f, 9.0f},  // longer than the parameters
        {0.0f, 4.0f},
        {},
        {6.0f, 1.0f, 0.0f, 0.0f, 10.0f, 20.0f, 1.0f, 0.0f},
    };
    const char* names[] = {"short", "long", "choice", "empty", "full"};
    for (size_t i = 0; i < lists.size(); ++i) probe.addPreset(names[i], lists[i]);
}

}  // namespace

// Instances made through VSTPluginMain in this test are probes with presets.
kzu::Plugin* kzu::createPlugin() {
    auto* probe = new kzutest::ProbePlugin();
    probe->addEveryKind();
    addPresets(*probe);
    return probe;
}

namespace {

std::unique_ptr<ProbePlugin> probeWithPresets() {
    std::unique_ptr<ProbePlugin> probe(static_cast<ProbePlugin*>(kzu::createPlugin()));
    return probe;
}

TEST(SetProgram, AppliesThePresetValuesThatHaveAParameter) {
    // Parameter i takes preset value i, for i below both counts: the cells
    // (normalised) and the plain values the effect is told about.
    struct Expected {
        std::vector<float> cells;
        std::vector<float> plains;
    };
    const Expected expected[5] = {
        {{0.6f, 0.25f, 1.0f}, {-6.0f, 2.0f, 110.0f}},
        {{0.4f, 1.0f, 0.1f, 1.0f, 0.3f, 1.0f / 3.0f, 0.0625f, 0.5f},
         {-12.0f, 8.0f, 11.0f, 1.0f, 3.0f, 200.0f, 0.25f, 5.0f}},
        {{0.8f, 0.5f}, {0.0f, 4.0f}},
        {{}, {}},
        {{1.0f, 0.125f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f},
         {6.0f, 1.0f, 0.0f, 0.0f, 10.0f, 20.0f, 1.0f, 0.0f}},
    };
    for (int32_t program = 0; program < 5; ++program) {
        SCOPED_TRACE(program);
        auto probe = probeWithPresets();
        const Expected& e = expected[program];
        std::vector<float> cells = probe->cells();
        for (size_t i = 0; i < e.cells.size(); ++i) cells[i] = e.cells[i];
        probe->setProgram(program);
        EXPECT_EQ(probe->currentProgram.load(), program);
        EXPECT_TRUE(probe->resetPending.load());
        for (size_t i = 0; i < cells.size(); ++i)
            EXPECT_NEAR(probe->cell(static_cast<int32_t>(i)), cells[i], 1e-6f) << "cell " << i;
        ASSERT_EQ(probe->notifications.size(), e.plains.size());
        for (size_t i = 0; i < e.plains.size(); ++i) {
            EXPECT_EQ(probe->notifications[i].index, static_cast<int32_t>(i));
            EXPECT_NEAR(probe->notifications[i].plain, e.plains[i], std::fabs(e.plains[i]) * 1e-5f + 1e-6f)
                << "notification " << i;
        }
    }
}

TEST(SetProgram, ClampsOutOfRangePresetValuesIntoTheCell) {
    auto probe = probeWithPresets();
    probe->setProgram(0);
    EXPECT_EQ(probe->cell(2), 1.0f);  // 200 on a range ending at 110
    EXPECT_EQ(probe->notifications.back(), (Notification{2, 110.0f}));
    probe->setProgram(2);
    EXPECT_EQ(probe->cell(1), 0.5f);  // label 4 of nine
    EXPECT_EQ(probe->notifications.back(), (Notification{1, 4.0f}));
}

TEST(SetProgram, IgnoresAnIndexWithoutAPreset) {
    for (int32_t index : {-1, 5, 6, INT_MAX, INT_MIN}) {
        SCOPED_TRACE(index);
        auto probe = probeWithPresets();
        probe->setProgram(2);
        probe->clearRecords();
        const std::vector<float> before = probe->cells();
        probe->setProgram(index);
        EXPECT_EQ(probe->currentProgram.load(), 2);
        EXPECT_EQ(probe->cells(), before);
        EXPECT_TRUE(probe->notifications.empty());
        EXPECT_FALSE(probe->resetPending.load());
    }

    ProbePlugin withoutPresets;
    withoutPresets.addEveryKind();
    withoutPresets.setProgram(0);
    EXPECT_TRUE(withoutPresets.notifications.empty());
    EXPECT_FALSE(withoutPresets.resetPending.load());
}

TEST(SetProgram, ChoosingTheSameProgramAgainAppliesItAgain) {
    auto probe = probeWithPresets();
    probe->setProgram(2);
    probe->values[0]->store(0.0f);
    probe->setProgram(2);
    EXPECT_EQ(probe->notifications.size(), 4u);
    EXPECT_EQ(probe->cell(0), 0.8f);
}

// effSetProgram through the real dispatcher and frame, on a probe.
class ProgramOpcodes : public ProbeBehindEntryTest {
protected:
    VstIntPtr setProgram(VstIntPtr value, int32_t index = 0) {
        return effect->dispatcher(effect, effSetProgram, index, value, nullptr, 0.0f);
    }
    VstIntPtr currentProgram() { return effect->dispatcher(effect, effGetProgram, 0, 0, nullptr, 0.0f); }
    void processBlock() {
        float left[16] = {}, right[16] = {}, outLeft[16], outRight[16];
        float* inputs[] = {left, right};
        float* outputs[] = {outLeft, outRight};
        effect->processReplacing(effect, inputs, outputs, 16);
    }
};

TEST_F(ProgramOpcodes, TakesTheLow32BitsOfValueAsTheProgram) {
    struct Case {
        VstIntPtr value;
        int32_t index;
        int32_t expectedProgram;
        bool applied;
    };
    std::vector<Case> cases = {
        {3, 0, 3, true},   {1, 4, 1, true},  // the index argument plays no part
        {9, 0, 1, false},  {5, 0, 1, false},
        {-1, 0, 1, false}, {static_cast<VstIntPtr>(INT32_MIN), 0, 1, false},
    };
    if (sizeof(VstIntPtr) == 8) {
        const int64_t high = int64_t(1) << 32;
        cases.push_back({static_cast<VstIntPtr>(high + 2), 0, 2, true});
        cases.push_back({static_cast<VstIntPtr>(high - 1), 0, 2, false});  // low half reads -1
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<long long>(c.value));
        probe->clearRecords();
        EXPECT_EQ(setProgram(c.value, c.index), 0);
        EXPECT_EQ(currentProgram(), c.expectedProgram);
        EXPECT_EQ(probe->resetPending.load(), c.applied);
        if (!c.applied) {
            EXPECT_TRUE(probe->notifications.empty());
        }
    }
}

TEST_F(ProgramOpcodes, ResetRunsOnceAtTheNextBlock) {
    processBlock();
    EXPECT_EQ(probe->resets, 0);

    setProgram(4);
    setProgram(4);
    setProgram(1);
    EXPECT_EQ(probe->resets, 0);  // not on the dispatcher's thread
    processBlock();
    EXPECT_EQ(probe->resets, 1);
    processBlock();
    EXPECT_EQ(probe->resets, 1);

    setProgram(7);
    processBlock();
    EXPECT_EQ(probe->resets, 1);
}

// The built plug-in: the factory programs as the host sees them.
class BuiltPluginPrograms : public BuiltPluginTest {};

TEST_F(BuiltPluginPrograms, EachProgramSetsItsValues) {
    auto instance = create();
    ASSERT_NE(instance, nullptr);
    for (int32_t program : {3, 1, 4, 0, 2}) {
        SCOPED_TRACE(program);
        instance->setProgram(program);
        EXPECT_EQ(instance->dispatch(effGetProgram), program);
        for (int32_t i = 0; i < tovi::kParameterCount; ++i) {
            const float plain = tovi::kPrograms[program].plainValues[i];
            EXPECT_EQ(instance->getParameter(i), tovi::normalisedValue(i, plain)) << "parameter " << i;
        }
    }
}

}  // namespace
