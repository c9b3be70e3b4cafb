// Small vectors of floats for the fast echo loop: the two wobbles as a Pair,
// the four smoothers as a Quad, and a group of frames as Wide: eight where
// the processor has 256-bit registers, four with 128-bit ones (the fast loop
// is built only where there is a vector unit). Every lane performs the same
// IEEE operation the scalar code would, so not a bit changes. The helpers
// take float as well, so the units' steps serve the reference loop (one
// frame) and the fast loop (a group) with one formula.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "echo_isa.h"

#if defined(__SSE2__)
#include <immintrin.h>
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#endif

namespace tovi {

typedef float Pair __attribute__((vector_size(8)));
typedef float Quad __attribute__((vector_size(16)));
#if defined(__AVX__)
typedef float Wide __attribute__((vector_size(32)));
typedef int32_t WideBits __attribute__((vector_size(32)));
#elif defined(__SSE2__) || defined(__ARM_NEON)
typedef Quad Wide;
typedef int32_t WideBits __attribute__((vector_size(16)));
#endif
#if defined(__SSE2__) || defined(__ARM_NEON)
constexpr int32_t kWide = static_cast<int32_t>(sizeof(Wide) / sizeof(float));
#endif

inline namespace TOVI_ISA {

// As many consecutive floats as the lane type holds (one for float), any
// alignment.
template <typename Lanes>
inline Lanes load(const float* from) {
    Lanes lanes;
    std::memcpy(&lanes, from, sizeof lanes);
    return lanes;
}
template <typename Lanes>
inline void store(float* to, Lanes lanes) {
    std::memcpy(to, &lanes, sizeof lanes);
}

#if defined(__SSE2__) || defined(__ARM_NEON)
// body(Wide{}, k) for each whole group of the first frames, then
// body(float{}, k) for each frame left over: one body, written for any lane
// type, serves both.
template <typename Body>
inline void inGroups(int32_t frames, Body body) {
    int32_t k = 0;
    for (; k + kWide <= frames; k += kWide) body(Wide{}, k);
    for (; k < frames; ++k) body(0.0f, k);
}
#endif

inline float broadcast(float value, float) { return value; }

// Every lane the value: minus a zero changes no float, -0 and NaN included,
// and the compiler drops it.
template <typename Lanes>
inline Lanes broadcast(float value, Lanes) {
    return value - Lanes{};
}

inline float magnitude(float x) { return std::fabs(x); }

// Clears the sign bit, exactly as fabs does.
template <typename Lanes>
inline Lanes magnitude(Lanes x) {
    typedef int32_t Bits __attribute__((vector_size(sizeof(Lanes))));
    return reinterpret_cast<Lanes>(reinterpret_cast<Bits>(x) & 0x7fffffff);
}

// Below lo gives lo, else above hi gives hi; a NaN passes through unchanged.
template <typename T>
inline T limited(T x, float lo, float hi) {
    return x < lo ? broadcast(lo, x) : (x > hi ? broadcast(hi, x) : x);
}

#if defined(__SSE2__) || defined(__ARM_NEON)
// Whether every lane of a comparison's result is true.
inline bool allTrue(WideBits mask) {
#if defined(__AVX__)
    return _mm256_movemask_ps(reinterpret_cast<__m256>(mask)) == 0xff;
#elif defined(__SSE2__)
    return _mm_movemask_ps(reinterpret_cast<__m128>(mask)) == 0xf;
#else
    return vminvq_u32(reinterpret_cast<uint32x4_t>(mask)) != 0;
#endif
}
#endif

// The next float after x towards y, as std::nextafter gives it, for x != y
// and both finite; zero steps to the smallest subnormal of y's sign.
inline float nextTowards(float x, float y) { return std::nextafter(x, y); }

template <typename Lanes>
inline Lanes nextTowards(Lanes x, Lanes y) {
    typedef int32_t Bits __attribute__((vector_size(sizeof(Lanes))));
    const Bits bits = reinterpret_cast<Bits>(x);
    // Away from zero when y lies beyond x on x's own side, else towards it.
    const Bits away = (y > x) == (x > 0.0f);
    const Bits fromZero = (reinterpret_cast<Bits>(y) & static_cast<int32_t>(0x80000000)) | 1;
    return reinterpret_cast<Lanes>(x == 0.0f ? fromZero : (away ? bits + 1 : bits - 1));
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
