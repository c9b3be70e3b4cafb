// The factory programs: names and plain values in parameter order (Volume in
// dB, Time by its label, the rest in percent).
#pragma once

#include <cstdint>

#include "parameter_table.h"

namespace tovi {

struct ProgramRow {
    const char* name;
    float plainValues[kParameterCount];
};

constexpr int32_t kProgramCount = 5;

// A Time value by its label, as the musician reads it.
constexpr float timeLabel(const char* label) { return static_cast<float>(rhythmIndex(label)); }

inline constexpr ProgramRow kPrograms[kProgramCount] = {
    {"Tovi Kelst", {0.0f, timeLabel("1/8D"), 50.0f, 40.0f, 50.0f, 50.0f, 35.0f}},
    {"Tovi Quarter", {0.0f, timeLabel("1/4"), 45.0f, 40.0f, 55.0f, 40.0f, 40.0f}},
    {"Tovi Haze", {0.0f, timeLabel("1/4D"), 65.0f, 45.0f, 70.0f, 70.0f, 30.0f}},
    {"Tovi Slap", {0.0f, timeLabel("Slap"), 20.0f, 35.0f, 45.0f, 35.0f, 0.0f}},
    {"Tovi Dub Out", {0.0f, timeLabel("1/8D"), 90.0f, 50.0f, 60.0f, 60.0f, 20.0f}},
};

// Every value inside its parameter's range, Time a whole label index, and
// the first program the parameter defaults.
constexpr bool everyProgramPlayable() {
    for (const ProgramRow& program : kPrograms) {
        if (program.name == nullptr) return false;
        for (int32_t i = 0; i < kParameterCount; ++i) {
            const float value = program.plainValues[i];
            if (value < kParameters[i].minimum || value > kParameters[i].maximum) return false;
            if (kParameters[i].stepped && value != static_cast<float>(static_cast<int32_t>(value)))
                return false;
        }
    }
    for (int32_t i = 0; i < kParameterCount; ++i)
        if (kPrograms[0].plainValues[i] != kParameters[i].defaultValue) return false;
    return true;
}
static_assert(everyProgramPlayable(), "a program value lies outside its parameter");

}  // namespace tovi
