// Parameter and preset registries of the framework base class, and the
// effect's own table as registered through them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "plugin.h"
#include "published_identity.h"
#include "tovi_kelst.h"

namespace {

class Recorder : public kzu::Plugin {
public:
    Recorder() {
        kzu::Parameter volume;
        volume.id = "vol";
        volume.minimum = -24.0f;
        volume.maximum = 6.0f;
        volumeIndex = addParameter(volume);
        std::vector<std::string> labels = {"0", "1", "2", "3", "4", "5", "6", "7", "8"};
        timeIndex = addParameter(kzu::choiceParameter("time", "Time", labels, 4));
        kzu::Parameter toggle;
        toggle.kind = kzu::ParameterKind::Toggle;
        toggleIndex = addParameter(toggle);
    }
    void process(const kzu::ProcessContext&) override {}
    void parameterChanged(int32_t index, float plain) override { changes.emplace_back(index, plain); }
    bool formatParameterValue(int32_t index, std::string& text, float) override {
        text = "override";
        return index == overrideIndex;
    }

    int32_t volumeIndex = -1, timeIndex = -1, toggleIndex = -1;
    int32_t overrideIndex = -1;
    std::vector<std::pair<int32_t, float>> changes;
};

float cell(const kzu::Plugin& p, int32_t index) { return p.values[static_cast<size_t>(index)]->load(); }

}  // namespace

TEST(Registry, IndicesAndDefaultCells) {
    Recorder r;
    EXPECT_EQ(r.volumeIndex, 0);
    EXPECT_EQ(r.timeIndex, 1);
    EXPECT_EQ(r.toggleIndex, 2);
    ASSERT_EQ(r.parameters.size(), 3u);
    ASSERT_EQ(r.values.size(), 3u);
    EXPECT_FLOAT_EQ(cell(r, 0), 0.8f);
    EXPECT_EQ(cell(r, 1), 0.5f);
    EXPECT_TRUE(r.changes.empty()) << "defaults are not notified";
}

TEST(Registry, SetPlainValueStoresClampedAndNotifiesDerivedPlain) {
    Recorder r;
    r.setPlainValue(0, 100.0f);
    r.setPlainValue(1, 2.6f);
    ASSERT_EQ(r.changes.size(), 2u);
    EXPECT_EQ(cell(r, 0), 1.0f);
    EXPECT_EQ(r.changes[0], std::make_pair(0, 6.0f));
    EXPECT_FLOAT_EQ(cell(r, 1), 0.325f);
    EXPECT_EQ(r.changes[1], std::make_pair(1, 3.0f));

    // Bad indices and NaN change and report nothing; infinities clamp.
    r.changes.clear();
    r.setPlainValue(-1, 1.0f);
    r.setPlainValue(3, 1.0f);
    r.setPlainValue(0, std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(r.changes.empty());
    EXPECT_EQ(cell(r, 0), 1.0f);
    r.setPlainValue(0, -std::numeric_limits<float>::infinity());
    EXPECT_EQ(cell(r, 0), 0.0f);
    EXPECT_EQ(r.changes.size(), 1u);
}

TEST(Registry, ParameterTextPrefersOverrideOnlyWhenItSaysSo) {
    Recorder r;
    r.values[2]->store(0.7f);
    EXPECT_EQ(r.parameterText(2), "On") << "override wrote text but returned false";
    r.overrideIndex = 2;
    EXPECT_EQ(r.parameterText(2), "override");
    EXPECT_EQ(r.parameterText(1), "4");
}

TEST(Registry, AddPresetTakesValuesOver) {
    Recorder r;
    std::vector<float> values = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f};
    r.addPreset("More than parameters", values);
    EXPECT_TRUE(values.empty());
    ASSERT_EQ(r.presets.size(), 1u);
    EXPECT_EQ(r.presets[0].name, "More than parameters");
    EXPECT_EQ(r.presets[0].plainValues.size(), 5u);
}

TEST(Registry, WarnWritesOnePrefixedLine) {
    testing::internal::CaptureStderr();
    kzu::warn("count %d", 3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[plugin] count 3\n");
}

TEST(EffectDefinition, FreshInstance) {
    tovi::ToviKelst effect;
    EXPECT_STREQ(effect.name, published::kName);
    EXPECT_STREQ(effect.vendor, published::kVendor);
    EXPECT_EQ(effect.uniqueId, published::kUniqueId);
    EXPECT_EQ(effect.version, published::kVersion);
    EXPECT_EQ(effect.numInputs, published::kInputs);
    EXPECT_EQ(effect.numOutputs, published::kOutputs);
    EXPECT_FALSE(effect.isSynth || effect.midiInput || effect.midiOutput);
    EXPECT_EQ(effect.initialDelay, 0);
    EXPECT_EQ(effect.tailSize, 0);
    EXPECT_EQ(effect.currentProgram.load(), 0);
    EXPECT_FALSE(effect.prepared);

    ASSERT_EQ(effect.parameterCount(), published::kParameterCount);
    for (int32_t i = 0; i < published::kParameterCount; ++i) {
        const kzu::Parameter& p = effect.parameters[static_cast<size_t>(i)];
        const published::ParameterFace& face = published::kParameters[i];
        SCOPED_TRACE(p.id);
        EXPECT_EQ(p.id, face.id);
        EXPECT_EQ(p.name, face.name);
        EXPECT_EQ(p.unit, face.unit);
        EXPECT_EQ(p.minimum, face.minimum);
        EXPECT_EQ(p.maximum, face.maximum);
        EXPECT_TRUE(p.automatable);
        // The fused multiply-add leaves Volume's stored default 2^-22 dB off zero.
        EXPECT_NEAR(effect.plainValue(i), face.defaultPlain, 1e-6f);
        EXPECT_EQ(effect.parameterText(i), face.defaultDisplay);
    }
    const kzu::Parameter& time = effect.parameters[tovi::kTime];
    ASSERT_EQ(time.choices.size(), static_cast<size_t>(published::kTimeLabelCount));
    for (int32_t k = 0; k < published::kTimeLabelCount; ++k)
        EXPECT_EQ(time.choices[static_cast<size_t>(k)], published::kTimeLabels[k]);

    // Preset 0 equals the defaults.
    ASSERT_EQ(effect.presetCount(), published::kProgramCount);
    for (int32_t i = 0; i < published::kProgramCount; ++i)
        EXPECT_EQ(effect.presets[static_cast<size_t>(i)].name, published::kProgramNames[i]);
    for (int32_t i = 0; i < published::kParameterCount; ++i)
        EXPECT_FLOAT_EQ(effect.presets[0].plainValues[static_cast<size_t>(i)],
                        published::kParameters[i].defaultPlain);
}
