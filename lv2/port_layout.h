// Where each of the instance's things sits among the LV2 ports: the audio
// inputs, the audio outputs, the atom input for the host's time, then one
// control port per parameter in registry order. The binary and the bundle
// generator both count from here, so the two cannot disagree.
#pragma once

#include <cstdint>
#include <string>

namespace kzulv2 {

struct PortLayout {
    int32_t inputs;
    int32_t outputs;
    int32_t parameters;

    int32_t firstInput() const { return 0; }
    int32_t firstOutput() const { return inputs; }
    int32_t timePort() const { return inputs + outputs; }
    int32_t firstParameter() const { return inputs + outputs + 1; }
    int32_t count() const { return firstParameter() + parameters; }
};

// "in_l"/"in_r" for a stereo pair, else "in_1", "in_2", ...
inline std::string audioSymbol(const char* direction, int32_t channel, int32_t channels) {
    if (channels == 2) return std::string(direction) + (channel == 0 ? "_l" : "_r");
    return std::string(direction) + "_" + std::to_string(channel + 1);
}

constexpr const char* kTimePortSymbol = "time_position";

}  // namespace kzulv2
