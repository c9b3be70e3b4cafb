/*
 * Describes an instance's parameters and programs by asking the instance itself. Texts exist only
 * for the current setting, so the survey moves a parameter through its values, reads each display
 * and puts the old value back. Programs are switched only where an indexed name comes back empty.
 * The instance therefore changes while a survey runs.
 */
#include "parameter_survey.h"

#include <cstring>

#include "name_match.h"

namespace kzuhost {

namespace {

// More steps than this read better as a range.
constexpr int32_t kMaximumListedSteps = 32;

// Returns 0 for a parameter to be shown as a range, including one whose properties the plug-in
// does not supply.
int32_t stepCount(kzuhost::Instance& instance, int32_t index) {
    VstParameterProperties properties;
    // Cleared first so that fields the plug-in leaves alone read as zero.
    std::memset(&properties, 0, sizeof properties);
    if (instance.dispatch(effGetParameterProperties, index, 0, &properties, 0.0f) == 0) return 0;
    if ((properties.flags & kVstParameterIsSwitch) != 0) return 2;
    if ((properties.flags & kVstParameterUsesIntegerMinMax) == 0) return 0;
    // Widened to 64 bits because the span of two int32 values can overflow; 0 to 3 gives 4 steps.
    const int64_t steps = static_cast<int64_t>(properties.maxInteger) - properties.minInteger + 1;
    // The lower bound of 2 also keeps the division by steps - 1 in surveyParameter away from zero.
    return steps >= 2 && steps <= kMaximumListedSteps ? static_cast<int32_t>(steps) : 0;
}

// Some plug-ins pad their texts with blanks.
std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Leaves the parameter at the new value; the caller restores it.
std::string displayAt(kzuhost::Instance& instance, int32_t index, float normalised) {
    instance.setParameter(index, normalised);
    return displayWithUnit(instance, index);
}

}  // namespace

std::string displayWithUnit(kzuhost::Instance& instance, int32_t index) {
    std::string text = trimmed(instance.parameterDisplay(index));
    // With unit "ms", "250" becomes "250 ms" while "250 ms" stays as it is.
    const std::string unit = trimmed(instance.parameterLabel(index));
    // Hosts show "value unit"; some plug-ins put the unit into the value already.
    if (!unit.empty() && text.find(unit) == std::string::npos) text += " " + unit;
    return text;
}

ParameterInfo surveyParameter(kzuhost::Instance& instance, int32_t index) {
    ParameterInfo info;
    info.name = trimmed(instance.parameterName(index));
    info.unit = trimmed(instance.parameterLabel(index));
    info.display = displayWithUnit(instance, index);
    // Read before the sweep below overwrites it.
    const float current = instance.getParameter(index);
    const int32_t steps = stepCount(instance, index);
    // Steps are spread evenly over 0 to 1: four of them land on 0, 1/3, 2/3 and 1.
    for (int32_t step = 0; step < steps; ++step)
        info.steps.push_back(
            displayAt(instance, index, static_cast<float>(step) / static_cast<float>(steps - 1)));
    info.lowest = displayAt(instance, index, 0.0f);
    info.highest = displayAt(instance, index, 1.0f);
    instance.setParameter(index, current);
    return info;
}

std::vector<std::string> parameterNames(kzuhost::Instance& instance) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < instance.effect()->numParams; ++i) names.push_back(instance.parameterName(i));
    return names;
}

std::vector<std::string> programNames(kzuhost::Instance& instance) {
    std::vector<std::string> names;
    const int32_t count = instance.effect()->numPrograms;
    // Remembered before the loop, which may switch programs.
    const VstIntPtr current = instance.dispatch(effGetProgram);
    bool switched = false;
    for (int32_t i = 0; i < count; ++i) {
        std::string name = instance.programNameIndexed(i);
        // A single program with an empty name keeps it, without any switching.
        if (name.empty() && count > 1) {
            // Plug-ins without indexed names only tell the current program's.
            instance.setProgram(i);
            switched = true;
            name = instance.programName();
        }
        names.push_back(name);
    }
    if (switched) instance.setProgram(static_cast<int32_t>(current));
    return names;
}

// Gives the listed steps if there are any, otherwise the displays at both ends, such as "0 % to
// 100 %".
std::string acceptedValues(const ParameterInfo& info) {
    if (!info.steps.empty()) return joinNames(info.steps);
    return info.lowest + " to " + info.highest;
}

}  // namespace kzuhost
