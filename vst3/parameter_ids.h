// The parameter ids a VST 3 host stores: each of the effect's parameters by
// its index in the registry, then two of the format's own, far above any
// index the effect will reach.
#pragma once

#include "vst3_interfaces.h"

namespace kzuvst3 {

constexpr ParamID kProgramChangeId = 1000;
constexpr ParamID kBypassId = 1001;

// The program list of the root unit, the only unit.
constexpr ProgramListID kProgramListId = 1;

}  // namespace kzuvst3
