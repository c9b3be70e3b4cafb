// Runs a piece of work in a forked child under strict seccomp, which lets a
// process read, write and exit and kills it at any other system call. Linux
// on real hardware only: under qemu's user emulation the emulator itself
// needs system calls.
#pragma once

#include <gtest/gtest.h>

#include <string>

#if defined(__linux__)
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace kzutest {

inline bool systemCallFilterAvailable() {
#if defined(__linux__)
    return std::string(KZU_TARGET_ARCH) == "x86_64";
#else
    return false;
#endif
}

// Empty when the work ran to its end, returned true and called nothing of the
// kernel; otherwise what went wrong. Everything the work needs must exist
// before the call.
template <typename Work>
std::string runWithoutSystemCalls(Work work) {
#if defined(__linux__)
    const pid_t child = fork();
    if (child < 0) return "fork failed";
    if (child == 0) {
        if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_STRICT) != 0) syscall(SYS_exit, 2);
        syscall(SYS_exit, work() ? 0 : 3);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) return "waitpid failed";
    if (!WIFEXITED(status))
        return "killed by signal " + std::to_string(WTERMSIG(status)) + " (SIGKILL: a system call)";
    if (WEXITSTATUS(status) == 2) return "strict seccomp refused";
    if (WEXITSTATUS(status) == 3) return "the work failed";
    return WEXITSTATUS(status) == 0 ? "" : "exit status " + std::to_string(WEXITSTATUS(status));
#else
    (void)work;
    return "no system call filter on this platform";
#endif
}

}  // namespace kzutest
