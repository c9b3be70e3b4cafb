// Which loop an instance runs, once, when it is made: x86-64-v3 (AVX2 and
// its companions) where the processor and the system support it, NEON on
// armhf where the kernel reports it, else the baseline copy of the fast loop
// or, where none is built, the reference loop. Asked of libgcc's CPU model
// and of the auxiliary vector (glibc 2.16), not of an IFUNC resolver, so the
// plug-in needs nothing new of the C library.
#include "echo_loop.h"

#if TOVI_HAS_NEON_LOOP
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

namespace tovi {

EchoLoop chooseEchoLoop(EchoPath path) {
#if TOVI_HAS_NEON_LOOP
    if (path == EchoPath::Fastest && (getauxval(AT_HWCAP) & HWCAP_NEON) != 0) return echoLoopNeon;
#endif
#if TOVI_HAS_FAST_LOOP
    if (path == EchoPath::Reference) return echoLoopReference;
#if TOVI_HAS_V3_LOOP
    __builtin_cpu_init();
    if (path == EchoPath::Fastest && __builtin_cpu_supports("x86-64-v3")) return echoLoopV3;
#endif
    return echoLoopBaseline;
#else
    static_cast<void>(path);
    return echoLoopReference;
#endif
}

}  // namespace tovi
