// Which loop an instance runs: x86-64-v3 (AVX2 and its companions) where the
// processor and the system support it, else the baseline copy of the fast
// loop, or the reference loop where no fast loop is built. Asked of libgcc's
// CPU model, not of an IFUNC resolver, so the plug-in needs nothing new of
// the C library.
#include "echo_loop.h"

namespace tovi {

EchoLoop chooseEchoLoop(EchoPath path) {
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
