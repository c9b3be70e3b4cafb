// Flush-to-zero for the length of one scope: the constructor saves the
// floating-point control register and sets only the flush bits, the
// destructor writes the saved value back, also when an exception unwinds.
// The register belongs to the calling thread; no system call is involved.
#pragma once

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace kzu {

#if defined(__aarch64__)
typedef uint64_t ControlRegister;
// FPCR.FZ
constexpr ControlRegister kFlushToZeroBits = ControlRegister(1) << 24;
inline ControlRegister readControlRegister() {
    ControlRegister value;
    asm volatile("mrs %0, fpcr" : "=r"(value) : : "memory");
    return value;
}
inline void writeControlRegister(ControlRegister value) {
    asm volatile("msr fpcr, %0" : : "r"(value) : "memory");
}
#elif defined(__arm__) && defined(__ARM_FP)
typedef uint32_t ControlRegister;
// FPSCR.FZ
constexpr ControlRegister kFlushToZeroBits = ControlRegister(1) << 24;
inline ControlRegister readControlRegister() {
    ControlRegister value;
    asm volatile("vmrs %0, fpscr" : "=r"(value) : : "memory");
    return value;
}
inline void writeControlRegister(ControlRegister value) {
    asm volatile("vmsr fpscr, %0" : : "r"(value) : "memory");
}
#elif defined(__x86_64__) || defined(__i386__)
typedef uint32_t ControlRegister;
// MXCSR: FTZ flushes results, DAZ flushes operands, as ARM's FZ does both.
constexpr ControlRegister kFlushToZeroBits = (ControlRegister(1) << 15) | (ControlRegister(1) << 6);
inline ControlRegister readControlRegister() { return _mm_getcsr(); }
inline void writeControlRegister(ControlRegister value) { _mm_setcsr(value); }
#else
// No known flush control: denormals are computed in full on this processor.
typedef uint32_t ControlRegister;
constexpr ControlRegister kFlushToZeroBits = 0;
inline ControlRegister readControlRegister() { return 0; }
inline void writeControlRegister(ControlRegister) {}
#endif

class FlushToZero {
public:
    FlushToZero() : saved_(readControlRegister()) {
        writeControlRegister(saved_ | kFlushToZeroBits);
    }
    ~FlushToZero() { writeControlRegister(saved_); }
    FlushToZero(const FlushToZero&) = delete;
    FlushToZero& operator=(const FlushToZero&) = delete;

private:
    const ControlRegister saved_;
};

}  // namespace kzu
