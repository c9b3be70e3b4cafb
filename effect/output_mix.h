// The way out: dry and ducked echo blended by Mix, scaled by Volume.
#pragma once

#include "lanes.h"

namespace tovi {
inline namespace TOVI_ISA {

// The dry and wet gains of a mix from 0 to 1: an equal blend at the middle,
// each side at full level towards its own end.
template <typename T>
inline void mixGains(T mix, T& dry, T& wet) {
    dry = TOVI_CHOOSE(mix < 0.5f, broadcast(1.0f, mix), 2.0f - 2.0f * mix);
    wet = TOVI_CHOOSE(mix < 0.5f, 2.0f * mix, broadcast(1.0f, mix));
}

template <typename T>
inline T mixed(T in, T wet, T duck, T dryGain, T wetGain, T volume) {
    return (in * dryGain + wet * duck * wetGain) * volume;
}

}  // namespace TOVI_ISA
}  // namespace tovi
