#include "tovi_kelst.h"

#include <string>
#include <vector>

namespace tovi {

namespace {

struct ContinuousRow {
    const char* id;
    const char* name;
    const char* unit;
    float minimum;
    float maximum;
    float defaultValue;
    int32_t decimals;
};

kzu::Parameter continuous(const ContinuousRow& row) {
    kzu::Parameter p;
    p.id = row.id;
    p.name = row.name;
    p.unit = row.unit;
    p.minimum = row.minimum;
    p.maximum = row.maximum;
    p.defaultValue = row.defaultValue;
    p.decimals = row.decimals;
    return p;
}

// Registration order is the parameter index everywhere; "time" sits between.
const ContinuousRow kVolumeRow = {"vol", "Volume", "dB", -24.0f, 6.0f, 0.0f, 1};
const ContinuousRow kAfterTime[] = {
    {"fb", "Feedback", "%", 0.0f, 110.0f, 50.0f, 0},
    {"mix", "Mix", "%", 0.0f, 100.0f, 40.0f, 0},
    {"age", "Age", "%", 0.0f, 100.0f, 50.0f, 0},
    {"wobble", "Wobble", "%", 0.0f, 100.0f, 50.0f, 0},
    {"duck", "Duck", "%", 0.0f, 100.0f, 35.0f, 0},
};

const char* const kTimeLabels[] = {"Slap", "1/16", "1/8T", "1/8",  "1/8D",
                                   "1/4T", "1/4",  "1/4D", "1/2"};
constexpr int32_t kDefaultTimeLabel = 4;

struct PresetRow {
    const char* name;
    float values[kParameterCount];
};

// Volume dB, Time label, Feedback, Mix, Age, Wobble, Duck (percent).
const PresetRow kPresets[] = {
    {"Tovi Kelst", {0.0f, 4.0f, 50.0f, 40.0f, 50.0f, 50.0f, 35.0f}},
    {"Tovi Quarter", {0.0f, 6.0f, 45.0f, 40.0f, 55.0f, 40.0f, 40.0f}},
    {"Tovi Haze", {0.0f, 7.0f, 65.0f, 45.0f, 70.0f, 70.0f, 30.0f}},
    {"Tovi Slap", {0.0f, 0.0f, 20.0f, 35.0f, 45.0f, 35.0f, 0.0f}},
    {"Tovi Dub Out", {0.0f, 4.0f, 90.0f, 50.0f, 60.0f, 60.0f, 20.0f}},
};

}  // namespace

ToviKelst::ToviKelst() {
    name = "Tovi Kelst";
    vendor = "Kalve Murdo";
    uniqueId = ('K' << 24) | ('m' << 16) | ('T' << 8) | 'k';
    version = 1100;

    addParameter(continuous(kVolumeRow));
    std::vector<std::string> labels(std::begin(kTimeLabels), std::end(kTimeLabels));
    addParameter(kzu::choiceParameter("time", "Time", labels, kDefaultTimeLabel));
    for (const ContinuousRow& row : kAfterTime) addParameter(continuous(row));

    if (parameterCount() != kParameterCount) kzu::warn("ToviKelst: parameter count mismatch");

    for (const PresetRow& preset : kPresets) {
        std::vector<float> plainValues(std::begin(preset.values), std::end(preset.values));
        addPreset(preset.name, plainValues);
    }
}

}  // namespace tovi
