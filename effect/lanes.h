// Small vectors of floats for the fast echo loop: the two wobbles as a Pair,
// the four smoothers as a Quad, and a group of frames as Wide: eight where
// the processor has 256-bit registers, four with 128-bit ones (the fast loop
// is built only where there is a vector unit). Every lane performs the same
// IEEE operation the scalar code would, so not a bit changes. The helpers
// take float as well, so the units' steps serve the reference loop (one
// frame) and the fast loop (a group) with one formula.
//
// 32-bit ARM's NEON flushes denormals and gives the default NaN whatever the
// control register says, so GCC keeps GCC's float vectors off it without
// fast-math and works them lane by lane. Under the frame's flush-to-zero
// the scalar unit flushes alike, and the only NaN the loop makes is the
// default one (the inputs' NaNs pass through as it): there Wide is a class
// whose operators are NEON's own instructions, and the units choose lanes
// with TOVI_CHOOSE rather than ?:.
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
#if defined(__ARM_NEON) && !defined(__aarch64__)
#define TOVI_NEON_CLASS 1
#endif

#if defined(__AVX__)
typedef float Wide __attribute__((vector_size(32)));
typedef int32_t WideBits __attribute__((vector_size(32)));
#elif defined(__SSE2__) || defined(__ARM_NEON)
#if !TOVI_NEON_CLASS
typedef Quad Wide;
#endif
typedef int32_t WideBits __attribute__((vector_size(16)));
#endif

inline namespace TOVI_ISA {

#if TOVI_NEON_CLASS
struct Wide {
    float32x4_t v;
    float operator[](int32_t lane) const { return v[lane]; }
};

inline Wide operator+(Wide a, Wide b) { return {vaddq_f32(a.v, b.v)}; }
inline Wide operator-(Wide a, Wide b) { return {vsubq_f32(a.v, b.v)}; }
inline Wide operator*(Wide a, Wide b) { return {vmulq_f32(a.v, b.v)}; }
// NEON has no division: lane by lane on the scalar unit.
inline Wide operator/(Wide a, Wide b) { return {a.v / b.v}; }
// GCC works even NEON's comparison intrinsics lane by lane without
// fast-math: written out. A lane holding a NaN compares false, as in C.
inline WideBits operator>(Wide a, Wide b) {
    WideBits result;
    asm("vcgt.f32 %q0, %q1, %q2" : "=w"(result) : "w"(a.v), "w"(b.v));
    return result;
}
inline WideBits operator>=(Wide a, Wide b) {
    WideBits result;
    asm("vcge.f32 %q0, %q1, %q2" : "=w"(result) : "w"(a.v), "w"(b.v));
    return result;
}
inline WideBits operator<(Wide a, Wide b) { return b > a; }
inline WideBits operator<=(Wide a, Wide b) { return b >= a; }
// A float beside a group stands for every lane, either side.
#define TOVI_WIDE_WITH_FLOAT(op, Result)                                             \
    inline Result operator op(Wide a, float b) { return a op Wide{vdupq_n_f32(b)}; } \
    inline Result operator op(float a, Wide b) { return Wide{vdupq_n_f32(a)} op b; }
TOVI_WIDE_WITH_FLOAT(+, Wide)
TOVI_WIDE_WITH_FLOAT(-, Wide)
TOVI_WIDE_WITH_FLOAT(*, Wide)
TOVI_WIDE_WITH_FLOAT(/, Wide)
TOVI_WIDE_WITH_FLOAT(<, WideBits)
TOVI_WIDE_WITH_FLOAT(>, WideBits)
TOVI_WIDE_WITH_FLOAT(<=, WideBits)
TOVI_WIDE_WITH_FLOAT(>=, WideBits)
#undef TOVI_WIDE_WITH_FLOAT
#endif

#if defined(__SSE2__) || defined(__ARM_NEON)
constexpr int32_t kWide = static_cast<int32_t>(sizeof(Wide) / sizeof(float));
#endif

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

#if TOVI_NEON_CLASS
inline Wide broadcast(float value, Wide) { return {vdupq_n_f32(value)}; }
inline Wide magnitude(Wide x) {
    return {reinterpret_cast<float32x4_t>(reinterpret_cast<WideBits>(x.v) & 0x7fffffff)};
}
#endif

// Clears the sign bit, exactly as fabs does.
template <typename Lanes>
inline Lanes magnitude(Lanes x) {
    typedef int32_t Bits __attribute__((vector_size(sizeof(Lanes))));
    return reinterpret_cast<Lanes>(reinterpret_cast<Bits>(x) & 0x7fffffff);
}

// Lane by lane, ifTrue where the condition holds, else ifFalse. ?: itself
// for a frame and for GCC's vectors, so their code stays as the compiler
// shapes a ?:; the NEON class has no ?:, and there both sides are computed
// and a bitwise select takes one.
#if TOVI_NEON_CLASS
inline float chosen(bool condition, float ifTrue, float ifFalse) {
    return condition ? ifTrue : ifFalse;
}
inline Wide chosen(WideBits condition, Wide ifTrue, Wide ifFalse) {
    return {vbslq_f32(reinterpret_cast<uint32x4_t>(condition), ifTrue.v, ifFalse.v)};
}
#define TOVI_CHOOSE(condition, ifTrue, ifFalse) chosen(condition, ifTrue, ifFalse)
#else
#define TOVI_CHOOSE(condition, ifTrue, ifFalse) ((condition) ? (ifTrue) : (ifFalse))
#endif

// Below lo gives lo, else above hi gives hi; a NaN passes through unchanged.
template <typename T>
inline T limited(T x, float lo, float hi) {
    return TOVI_CHOOSE(x < lo, broadcast(lo, x), TOVI_CHOOSE(x > hi, broadcast(hi, x), x));
}

#if defined(__SSE2__) || defined(__ARM_NEON)
// Whether every lane of a comparison's result is true.
inline bool allTrue(WideBits mask) {
#if defined(__AVX__)
    return _mm256_movemask_ps(reinterpret_cast<__m256>(mask)) == 0xff;
#elif defined(__SSE2__)
    return _mm_movemask_ps(reinterpret_cast<__m128>(mask)) == 0xf;
#elif defined(__aarch64__)
    return vminvq_u32(reinterpret_cast<uint32x4_t>(mask)) != 0;
#else
    const uint32x2_t halves = vpmin_u32(vget_low_u32(reinterpret_cast<uint32x4_t>(mask)),
                                        vget_high_u32(reinterpret_cast<uint32x4_t>(mask)));
    return vget_lane_u32(vpmin_u32(halves, halves), 0) != 0;
#endif
}
#endif

// The next float after x towards y, as std::nextafter gives it, for x != y
// and both finite; zero steps to the smallest subnormal of y's sign.
inline float nextTowards(float x, float y) { return std::nextafter(x, y); }

template <typename Lanes>
inline Lanes nextTowards(Lanes x, Lanes y) {
    // Unsigned: -0's bits minus one wraps harmlessly in the lane not taken.
    typedef uint32_t Bits __attribute__((vector_size(sizeof(Lanes))));
    const Bits bits = reinterpret_cast<Bits>(x);
    // Away from zero when y lies beyond x on x's own side, else towards it.
    const auto away = (y > x) == (x > 0.0f);
    const Bits fromZero = (reinterpret_cast<Bits>(y) & 0x80000000u) | 1u;
    return reinterpret_cast<Lanes>(x == 0.0f ? fromZero : (away ? bits + 1u : bits - 1u));
}

// x minus its floor, for 0 <= x < 2^31 (a phase): there the floor is the
// truncation, which costs two conversions instead of a full floor.
inline float fraction(float x) { return x - static_cast<float>(static_cast<int32_t>(x)); }

#if defined(__SSE2__) || defined(__ARM_NEON)
// A group's truncations, and back to floats.
inline WideBits truncated(Wide x) {
#if TOVI_NEON_CLASS
    return reinterpret_cast<WideBits>(vcvtq_s32_f32(x.v));
#else
    return __builtin_convertvector(x, WideBits);
#endif
}
inline Wide floatsOf(WideBits n) {
#if TOVI_NEON_CLASS
    return {vcvtq_f32_s32(reinterpret_cast<int32x4_t>(n))};
#else
    return __builtin_convertvector(n, Wide);
#endif
}

inline Wide fraction(Wide x) { return x - floatsOf(truncated(x)); }
#endif

}  // namespace TOVI_ISA
}  // namespace tovi
