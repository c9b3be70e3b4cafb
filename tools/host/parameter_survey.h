// What a host can learn about an instance's parameters and programs through
// the dispatcher: names, units, value texts, the range shown at both ends
// and, for stepped parameters, the text of every step. The survey moves the
// parameters through their values and puts each back where it was.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vst_host.h"

namespace kzuhost {

struct ParameterInfo {
    std::string name;
    std::string unit;
    std::string display;             // the current value's text, with its unit
    std::string lowest;              // text at normalised 0, with unit
    std::string highest;             // text at normalised 1, with unit
    std::vector<std::string> steps;  // every step's text, for a stepped parameter
};

ParameterInfo surveyParameter(kzuhost::Instance& instance, int32_t index);
std::vector<std::string> parameterNames(kzuhost::Instance& instance);
// Asks a plug-in without indexed names by switching to each program and back.
std::vector<std::string> programNames(kzuhost::Instance& instance);

// The value text with its unit, "80 %", "1/8D".
std::string displayWithUnit(kzuhost::Instance& instance, int32_t index);

// What a parameter accepts, for help and errors: "Slap, 1/16, ..." or
// "-24.0 dB to 6.0 dB".
std::string acceptedValues(const ParameterInfo& info);

}  // namespace kzuhost
