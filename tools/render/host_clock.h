// The time info an offline host answers to audioMasterGetTime: the
// transport rolling from the first sample and, when a tempo is given, the
// tempo with musical position in 4/4.
#pragma once

#include <cstdint>
#include <optional>

#include "vst2.h"

namespace render {

VstTimeInfo clockAt(int64_t samplePosition, double sampleRate, const std::optional<double>& tempo);

}  // namespace render
