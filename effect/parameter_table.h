// The effect's parameters in registration order: the order is the index the
// host, the value cells, the programs and the echo engine all use.
#pragma once

#include <cstdint>

#include "rhythm_table.h"

namespace tovi {

enum ParameterIndex : int32_t {
    kVolume = 0,
    kTime = 1,
    kFeedback = 2,
    kMix = 3,
    kAge = 4,
    kWobble = 5,
    kDuck = 6,
    kParameterCount = 7,
};

// Every parameter is linear and automatable. A stepped row takes its labels
// from the rhythm table and its range from their count.
struct ParameterRow {
    const char* id;
    const char* name;
    const char* unit;
    bool stepped;
    float minimum;
    float maximum;
    float defaultValue;
    int32_t decimals;
};

inline constexpr ParameterRow kParameters[kParameterCount] = {
    {"vol", "Volume", "dB", false, -24.0f, 6.0f, 0.0f, 1},
    {"time", "Time", "", true, 0.0f, static_cast<float>(kRhythmCount - 1),
     static_cast<float>(rhythmIndex("1/8D")), 2},
    {"fb", "Feedback", "%", false, 0.0f, 110.0f, 50.0f, 0},
    {"mix", "Mix", "%", false, 0.0f, 100.0f, 40.0f, 0},
    {"age", "Age", "%", false, 0.0f, 100.0f, 50.0f, 0},
    {"wobble", "Wobble", "%", false, 0.0f, 100.0f, 50.0f, 0},
    {"duck", "Duck", "%", false, 0.0f, 100.0f, 35.0f, 0},
};

// The normalised value a host sends for a plain one (every mapping is linear).
constexpr float normalisedValue(int32_t index, float plain) {
    const ParameterRow& row = kParameters[index];
    return (plain - row.minimum) / (row.maximum - row.minimum);
}

constexpr bool everyParameterRowComplete() {
    for (const ParameterRow& row : kParameters) {
        if (row.id == nullptr || row.name == nullptr || row.unit == nullptr) return false;
        if (!(row.minimum < row.maximum)) return false;
        if (row.defaultValue < row.minimum || row.defaultValue > row.maximum) return false;
    }
    return true;
}
static_assert(everyParameterRowComplete(), "kParameters needs kParameterCount complete rows");
static_assert(kParameters[kTime].stepped, "the echo engine reads Time as a label index");

}  // namespace tovi
