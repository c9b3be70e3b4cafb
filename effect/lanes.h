// Small vectors of floats for the echo loop: the two wobbles as a Pair, the
// four smoothers or four frames as a Quad. Every lane performs the same IEEE
// operation the scalar code would, so not a bit changes; where the processor
// has no vector unit (armhf's baseline), GCC simply emits the scalar
// operations. The helpers take float as well, so one formula serves both.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "echo_isa.h"

namespace tovi {

typedef float Pair __attribute__((vector_size(8)));
typedef float Quad __attribute__((vector_size(16)));

inline namespace TOVI_ISA {

// Four consecutive floats, any alignment.
inline Quad load4(const float* from) {
    Quad lanes;
    std::memcpy(&lanes, from, sizeof lanes);
    return lanes;
}
inline void store4(float* to, Quad lanes) { std::memcpy(to, &lanes, sizeof lanes); }

inline float broadcast(float value, float) { return value; }
inline Pair broadcast(float value, Pair) { return Pair{value, value}; }
inline Quad broadcast(float value, Quad) { return Quad{value, value, value, value}; }

inline float magnitude(float x) { return std::fabs(x); }

// Clears the sign bit, exactly as fabs does.
template <typename Lanes>
inline Lanes magnitude(Lanes x) {
    typedef int32_t Bits __attribute__((vector_size(sizeof(Lanes))));
    return reinterpret_cast<Lanes>(reinterpret_cast<Bits>(x) & 0x7fffffff);
}

// x minus its floor, for 0 <= x < 2^31 (a phase): there the floor is the
// truncation, which costs two conversions instead of a full floor.
inline float fraction(float x) { return x - static_cast<float>(static_cast<int32_t>(x)); }

template <typename Lanes>
inline Lanes fraction(Lanes x) {
    typedef int32_t Bits __attribute__((vector_size(sizeof(Lanes))));
    return x - __builtin_convertvector(__builtin_convertvector(x, Bits), Lanes);
}

}  // namespace TOVI_ISA
}  // namespace tovi
