// One automatable control: its texts, plain range and the two mappings
// between the host's normalised 0..1 value and the plain value the effect
// computes with. Read-only once registered, so any thread may map and format.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kzu {

enum class ParameterKind : int32_t {
    Continuous = 0,
    Integer = 1,
    Toggle = 2,
    Choice = 3,
};

struct Parameter {
    ParameterKind kind = ParameterKind::Continuous;
    std::string id;
    std::string name;
    std::string unit;
    float minimum = 0.0f;
    float maximum = 1.0f;
    float defaultValue = 0.0f;
    float skew = 1.0f;
    bool logarithmic = false;
    int32_t decimals = 2;
    bool automatable = true;
    std::vector<std::string> choices;

    // Whether the range maps logarithmically: asked for, and both ends above 0.
    bool usesLogMapping() const;

    // Audio thread safe: no allocation, no lock.
    float toPlain(float normalised) const;
    float toNormalized(float plain) const;

    // Control side only: builds a text.
    std::string formatValue(float plain) const;
    // The plain value a host's text names: a label of a Choice exactly, else a
    // number (a NaN names none). False when the text names no value.
    bool plainFromText(const char* text, float& plain) const;
};

// Takes the labels over; the caller's list is left empty.
Parameter choiceParameter(const char* id, const char* name, std::vector<std::string>& labels,
                          int32_t defaultIndex);

float clamp01(float x);

}  // namespace kzu
