// How the controls' units become gains: percent to a factor, decibels to a
// factor. The only places these mappings are written.
#pragma once

#include <cmath>

namespace tovi {

inline float percentGain(float percent) { return percent * 0.01f; }

inline float decibelGain(float decibels) { return std::pow(10.0f, decibels * 0.05f); }

}  // namespace tovi
