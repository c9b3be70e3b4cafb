// Replaces pthread_mutex_lock and pthread_mutex_trylock in the test
// executable, so that the plug-ins it loads (which take them from the C
// library) go through here as well, and counts the calls made while counting
// is on. An uncontended lock makes no system call, so this, not a system call
// filter, is what shows that a path takes no lock. Include in exactly one
// file of a test executable.
#pragma once

#include <dlfcn.h>
#include <pthread.h>

#include <cstdint>

namespace lock_probe {

struct State {
    bool counting = false;
    int64_t locks = 0;
    int (*lock)(pthread_mutex_t*) = nullptr;
    int (*tryLock)(pthread_mutex_t*) = nullptr;
};

// Constant-initialised at namespace scope: a function-local static would
// take a guard, and the guard may take a mutex, which lands back here.
inline State probe;

inline State& state() { return probe; }

// Counts the locks taken while it lives.
class Counting {
public:
    Counting() {
        state().locks = 0;
        state().counting = true;
    }
    ~Counting() { state().counting = false; }
    int64_t locks() const { return state().locks; }
};

}  // namespace lock_probe

extern "C" {

__attribute__((visibility("default"))) int pthread_mutex_lock(pthread_mutex_t* mutex) {
    lock_probe::State& s = lock_probe::state();
    if (s.lock == nullptr)
        s.lock = reinterpret_cast<int (*)(pthread_mutex_t*)>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    if (s.counting) ++s.locks;
    return s.lock(mutex);
}

__attribute__((visibility("default"))) int pthread_mutex_trylock(pthread_mutex_t* mutex) {
    lock_probe::State& s = lock_probe::state();
    if (s.tryLock == nullptr)
        s.tryLock = reinterpret_cast<int (*)(pthread_mutex_t*)>(dlsym(RTLD_NEXT, "pthread_mutex_trylock"));
    if (s.counting) ++s.locks;
    return s.tryLock(mutex);
}
}
