// What the statically linked libstdc++ asks of glibc newer than 2.27,
// supplied inside each plug-in (and the host that runs them on an older
// glibc in the tests). Everything here is hidden: the host and the other
// libraries it loads keep seeing glibc's own definitions.
#include <unistd.h>
#include <cstdint>
#include <cstdlib>

#if __has_include(<sys/single_threaded.h>)
#include <sys/single_threaded.h>
// glibc 2.32 sets this when the process has one thread, and libstdc++ then
// skips atomic reference counts. Never set here: always atomic, always right.
extern "C" {
__attribute__((visibility("hidden"))) char __libc_single_threaded = 0;
}
#endif

#if __GLIBC_PREREQ(2, 36)
// std::random_device's default source since glibc 2.36; the plug-in never
// draws from it, but the runtime's string code keeps random_device linked.
// getentropy is glibc 2.25.
extern "C" __attribute__((visibility("hidden"))) uint32_t arc4random() noexcept {
    uint32_t value = 0;
    // Like glibc's own, ends the process when the kernel gives no entropy.
    if (getentropy(&value, sizeof value) != 0) std::abort();
    return value;
}
#endif
