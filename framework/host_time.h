// The host's musical time for one block, as every format hands it to the
// framework: each value with whether the host gave it. A record left as
// constructed says the host told nothing.
#pragma once

#include <cstdint>

namespace kzu {

// The flags come first, the figures after: no padding between, so the
// record costs the audio thread little to clear and fill.
struct HostTime {
    // The host answered at all; the transport states mean something only then.
    bool known = false;
    bool playing = false;
    bool recording = false;
    bool cycleActive = false;
    // Whether the host gave each figure below.
    bool tempoKnown = false;
    bool ppqKnown = false;
    bool barStartKnown = false;
    bool cycleKnown = false;
    bool samplePositionKnown = false;
    bool timeSignatureKnown = false;

    double tempo = 0.0;        // beats per minute
    double ppqPosition = 0.0;  // in quarter notes, as the positions below
    double barStartPosition = 0.0;
    double cycleStartPosition = 0.0;
    double cycleEndPosition = 0.0;
    double samplePosition = 0.0;  // in samples
    int32_t timeSigNumerator = 0;
    int32_t timeSigDenominator = 0;
};

}  // namespace kzu
