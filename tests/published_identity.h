// What a host sees of Tovi Kelst before any audio runs, written out on
// purpose rather than read from the effect's tables: a change here is a
// change of the published contract (saved sessions, host automation).
#pragma once

#include <cstdint>

namespace published {

constexpr const char* kName = "Tovi Kelst";
constexpr const char* kVendor = "Kalve Murdo";
constexpr int32_t kUniqueId = 0x4B6D546B;  // 'KmTk'
constexpr int32_t kVersion = 1100;
constexpr int32_t kInputs = 2;
constexpr int32_t kOutputs = 2;

// The id keys the parameter in saved state; the range fixes what a host's
// normalised value means.
struct ParameterFace {
    const char* id;
    const char* name;
    const char* unit;
    float minimum;
    float maximum;
    float defaultPlain;
    const char* defaultDisplay;
    float defaultNormalised;
};
constexpr int32_t kParameterCount = 7;
constexpr ParameterFace kParameters[kParameterCount] = {
    {"vol", "Volume", "dB", -24.0f, 6.0f, 0.0f, "0.0", 0.8f},
    {"time", "Time", "", 0.0f, 8.0f, 4.0f, "1/8D", 0.5f},
    {"fb", "Feedback", "%", 0.0f, 110.0f, 50.0f, "50", 50.0f / 110.0f},
    {"mix", "Mix", "%", 0.0f, 100.0f, 40.0f, "40", 0.4f},
    {"age", "Age", "%", 0.0f, 100.0f, 50.0f, "50", 0.5f},
    {"wobble", "Wobble", "%", 0.0f, 100.0f, 50.0f, "50", 0.5f},
    {"duck", "Duck", "%", 0.0f, 100.0f, 35.0f, "35", 0.35f},
};

constexpr int32_t kTimeLabelCount = 9;
constexpr const char* kTimeLabels[kTimeLabelCount] = {"Slap", "1/16", "1/8T", "1/8", "1/8D",
                                                      "1/4T", "1/4",  "1/4D", "1/2"};

constexpr int32_t kProgramCount = 5;
constexpr const char* kProgramNames[kProgramCount] = {"Tovi Kelst", "Tovi Quarter", "Tovi Haze", "Tovi Slap",
                                                      "Tovi Dub Out"};

// The VST 3 edition: its class id, which hosts keep in their sessions, where
// it is filed, and the parameter ids hosts keep for automation (the
// controls in the order above, then the program change and the bypass).
constexpr uint8_t kVst3ClassId[16] = {0xDE, 0x69, 0x6F, 0x11, 0x58, 0x13, 0x0B, 0xAF,
                                      0xEF, 0x2D, 0x11, 0x7B, 0x36, 0x4D, 0xDC, 0xB5};
constexpr const char* kVst3Category = "Audio Module Class";
constexpr const char* kVst3SubCategories = "Fx|Delay";
constexpr const char* kVst3Version = "1.1.0";
constexpr uint32_t kVst3ParameterIds[kParameterCount] = {0, 1, 2, 3, 4, 5, 6};
constexpr uint32_t kVst3ProgramChangeId = 1000;
constexpr uint32_t kVst3BypassId = 1001;

}  // namespace published
