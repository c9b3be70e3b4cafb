// Watches the echo engine's history through the built plug-in: an impulse
// goes into the "Slap" program's delay line, and a later block either sounds
// its echo or, after a reset, stays silent.
#pragma once

#include <algorithm>
#include <vector>

#include "vst_host.h"

namespace kzutest {

constexpr int32_t kEchoBlockFrames = 256;

// Sum of squares of both outputs over one block of the given input.
inline double processBlockEnergy(kzuhost::Instance& instance, bool impulse) {
    std::vector<float> left(kEchoBlockFrames), right(kEchoBlockFrames);
    std::vector<float> outLeft(kEchoBlockFrames), outRight(kEchoBlockFrames);
    if (impulse) left[0] = right[0] = 1.0f;
    float* inputs[] = {left.data(), right.data()};
    float* outputs[] = {outLeft.data(), outRight.data()};
    instance.processReplacing(inputs, outputs, kEchoBlockFrames);
    double energy = 0.0;
    for (int32_t i = 0; i < kEchoBlockFrames; ++i)
        energy += static_cast<double>(outLeft[i]) * static_cast<double>(outLeft[i]) +
                  static_cast<double>(outRight[i]) * static_cast<double>(outRight[i]);
    return energy;
}

// Afterwards the 90 ms echo of an impulse is in the line but not yet out
// (13 blocks of 256 frames at 44.1 kHz are 75 ms).
inline void primeWithImpulse(kzuhost::Instance& instance) {
    instance.setSampleRate(44100.0);
    instance.setBlockSize(kEchoBlockFrames);
    instance.setTempo(120.0);
    instance.setProgram(3);  // "Slap"
    instance.resume();
    processBlockEnergy(instance, true);
    for (int block = 0; block < 12; ++block) processBlockEnergy(instance, false);
}

// Energy of the next 8 silent blocks, which cover the echo's arrival.
inline double echoEnergy(kzuhost::Instance& instance) {
    double energy = 0.0;
    for (int block = 0; block < 8; ++block) energy += processBlockEnergy(instance, false);
    return energy;
}

}  // namespace kzutest
