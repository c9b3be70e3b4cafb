// One factory program run over a sound in memory as a host runs it: a
// fresh instance, switched on at the demo's rate and tempo, fed block by
// block with the transport rolling.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "instruments.h"
#include "vst_host.h"

namespace demo {

class ProgramRender {
public:
    // Throws std::runtime_error when the plug-in refuses an instance.
    ProgramRender(const kzuhost::Library& library, int32_t program, double sampleRate, double tempo);

    kzuhost::Instance& instance() { return *instance_; }

    StereoBuffer process(const StereoBuffer& input);

private:
    std::unique_ptr<kzuhost::Instance> instance_;
    double sampleRate_;
    double tempo_;
    int64_t position_ = 0;
};

// Seconds from a click to the first sound after it: where the first echo
// of a program lands, measured, wobble and all.
double firstEchoSeconds(const kzuhost::Library& library, int32_t program, double sampleRate, double tempo);

}  // namespace demo
