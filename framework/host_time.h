// The host's musical time for one block, as every format hands it to the
// framework: each value with whether the host gave it. A record left as
// constructed says the host told nothing.
#pragma once

#include <cstdint>

namespace kzu {

// A figure means something only under its flag, and is read only then: a
// record left as constructed (every flag false) says the host told nothing,
// and costs the audio thread no more than its flags to set up.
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

    double tempo;        // beats per minute
    double ppqPosition;  // in quarter notes, as the positions below
    double barStartPosition;
    double cycleStartPosition;
    double cycleEndPosition;
    double samplePosition;  // in samples
    int32_t timeSigNumerator;
    int32_t timeSigDenominator;
};

}  // namespace kzu
