// Which loop an instance runs: x86-64-v3 (AVX2 and its companions) where the
// processor and the system support it, else the baseline copy. Asked of
// libgcc's CPU model, not of an IFUNC resolver, so the plug-in needs nothing
// new of the C library.
#include "echo_loop.h"

namespace tovi {

EchoLoop chooseEchoLoop(EchoPath path) {
    if (path == EchoPath::Reference) return echoLoopReference;
#if TOVI_HAS_V3_LOOP
    __builtin_cpu_init();
    if (path == EchoPath::Fastest && __builtin_cpu_supports("x86-64-v3")) return echoLoopV3;
#endif
    return echoLoopBaseline;
}

}  // namespace tovi
