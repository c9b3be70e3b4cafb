// The "Time" steps: each label with its length in quarter notes. The label
// index is the parameter's plain value.
#pragma once

#include <cstdint>

namespace tovi {

struct Rhythm {
    const char* label;
    float quarterNotes;  // unused for "Slap", which is a fixed time
};

constexpr int32_t kRhythmCount = 9;
constexpr int32_t kSlap = 0;
constexpr float kSlapSeconds = 0.09f;

// Not in order of length: "1/8D" stands before "1/4T". The triplets are the
// floats nearest 0.33333 and 0.66667, not 1/3 and 2/3: the delay times, and
// so the output bits, depend on it.
inline constexpr Rhythm kRhythms[kRhythmCount] = {
    {"Slap", 0.0f},     {"1/16", 0.25f}, {"1/8T", 0.33333f}, {"1/8", 0.5f}, {"1/8D", 0.75f},
    {"1/4T", 0.66667f}, {"1/4", 1.0f},   {"1/4D", 1.5f},     {"1/2", 2.0f},
};

constexpr bool sameText(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) ++a, ++b;
    return *a == *b;
}

// The index of a label, for tables that name a Time by its text; a label
// that is not there stops the build where the table is a constant.
constexpr int32_t rhythmIndex(const char* label) {
    for (int32_t k = 0; k < kRhythmCount; ++k)
        if (sameText(kRhythms[k].label, label)) return k;
    throw "no such Time label";
}

// A row left out would leave a null label at the end.
constexpr bool everyRhythmLabelled() {
    for (const Rhythm& rhythm : kRhythms)
        if (rhythm.label == nullptr) return false;
    return true;
}
static_assert(everyRhythmLabelled(), "kRhythms needs kRhythmCount rows");

}  // namespace tovi
