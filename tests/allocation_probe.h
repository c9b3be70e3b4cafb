// Replaces malloc, calloc, realloc and free in the test executable, so that
// the plug-ins it loads (which take them from the C library) go through here
// as well: counts allocations while counting is on, and can make one calloc
// of a chosen size fail. Include in exactly one file of a test executable.
// Sanitizer builds keep their own allocator; the probe is then absent.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KZU_ALLOCATION_PROBE 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KZU_ALLOCATION_PROBE 0
#endif
#endif
#ifndef KZU_ALLOCATION_PROBE
#define KZU_ALLOCATION_PROBE 1
#endif

namespace allocation_probe {

struct State {
    bool counting = false;
    int64_t allocations = 0;      // malloc, calloc and realloc calls
    int64_t releases = 0;         // free calls with a pointer
    size_t failCallocOfSize = 0;  // 0: none
};

inline State& state() {
    static State s;
    return s;
}

// Counts the allocations made while it lives.
class Counting {
public:
    Counting() {
        state().allocations = 0;
        state().releases = 0;
        state().counting = true;
    }
    ~Counting() { state().counting = false; }
    int64_t allocations() const { return state().allocations; }
    int64_t releases() const { return state().releases; }
};

}  // namespace allocation_probe

#if KZU_ALLOCATION_PROBE
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void __libc_free(void* pointer);

__attribute__((visibility("default"))) void* malloc(size_t size) {
    if (allocation_probe::state().counting) ++allocation_probe::state().allocations;
    return __libc_malloc(size);
}

__attribute__((visibility("default"))) void* calloc(size_t count, size_t size) {
    allocation_probe::State& s = allocation_probe::state();
    if (s.failCallocOfSize != 0 && count * size == s.failCallocOfSize) {
        s.failCallocOfSize = 0;
        return nullptr;
    }
    if (s.counting) ++s.allocations;
    return __libc_calloc(count, size);
}

__attribute__((visibility("default"))) void* realloc(void* pointer, size_t size) {
    if (allocation_probe::state().counting) ++allocation_probe::state().allocations;
    return __libc_realloc(pointer, size);
}

__attribute__((visibility("default"))) void free(void* pointer) {
    if (pointer != nullptr && allocation_probe::state().counting) ++allocation_probe::state().releases;
    __libc_free(pointer);
}
}
#endif
