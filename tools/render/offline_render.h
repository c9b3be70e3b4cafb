// The render itself: the input file block by block through the instance,
// then the tail, into the output file, with the host's clock running along.
#pragma once

#include <csignal>
#include <cstdint>
#include <optional>

#include "level_meter.h"
#include "progress_bar.h"
#include "sound_file.h"
#include "vst_host.h"

namespace render {

struct RenderSettings {
    int32_t blockSize = 512;
    std::optional<double> tempo;                              // empty: the time info carries no tempo
    std::optional<double> tailSeconds;                        // empty: until quiet, at most kTailCapSeconds
    bool countClipping = true;                                // the output format clips above full scale
    const volatile std::sig_atomic_t* interrupted = nullptr;  // the signal's number, or 0
};

// Ringing out stops after this much silence (longer than any echo gap of a
// tempo-synced delay) or at the cap, whatever comes first.
constexpr double kTailSilenceSeconds = 3.5;
constexpr double kTailCapSeconds = 30.0;
constexpr float kTailThreshold = 3.1622776e-5f;  // -90 dBFS

struct RenderReport {
    int64_t inputFrames = 0;
    int64_t outputFrames = 0;
    int64_t processedFrames = 0;
    double wallSeconds = 0.0;
    LevelMeter input;
    LevelMeter output;
    int64_t clippedSamples = 0;
    int64_t nonFiniteSamples = 0;
    int64_t inputNonFiniteSamples = 0;
    bool tailCapped = false;
    int64_t silenceLeftOut = 0;  // frames after the last audible one, rendered and not written
};

// The instance must be set to the input's sample rate and switched on.
// Throws RenderError on a read or write failure, an input that yields no
// frame at all, or an interruption.
RenderReport renderOffline(kzuhost::Instance& instance, InputSound& input, OutputSound& output,
                           const RenderSettings& settings, ProgressBar& progress);

}  // namespace render
