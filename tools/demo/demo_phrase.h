// The phrase the demo plays through every program: two bars of plucked
// arpeggio over a drum loop, the second bar breaking off after two beats so
// the echoes are heard on their own.
#pragma once

#include "instruments.h"

namespace demo {

constexpr double kDemoTempo = 100.0;
constexpr int kDemoBeats = 8;

// The phrase, followed by tailSeconds of silence for the echoes.
StereoBuffer makePhrase(double sampleRate, double tailSeconds);

}  // namespace demo
