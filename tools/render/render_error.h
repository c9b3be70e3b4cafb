// The one failure the render tool reports: a sentence for the user and the
// exit status. Usage mistakes exit with 2, everything else with 1.
#pragma once

#include <csignal>
#include <stdexcept>
#include <string>

namespace render {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

class RenderError : public std::runtime_error {
public:
    explicit RenderError(const std::string& message, int exitStatus = kExitFailure)
        : std::runtime_error(message), status(exitStatus) {}
    int status;
};

inline RenderError usageError(const std::string& message) { return RenderError(message, kExitUsage); }

// Stopped by a signal (Ctrl-C, SIGTERM, SIGHUP): the shell's status for it.
inline RenderError interruption(int signal) {
    const char* name = signal == SIGINT    ? "Ctrl-C"
                       : signal == SIGTERM ? "SIGTERM"
                       : signal == SIGHUP  ? "SIGHUP"
                                           : "a signal";
    return RenderError(std::string("interrupted by ") + name + "; no output written", 128 + signal);
}

}  // namespace render
