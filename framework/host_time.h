// The host's musical time for one block, as every format hands it to the
// framework: each value with whether the host gave it. A record left as
// constructed says the host told nothing.
#pragma once

#include <cstdint>

namespace kzu {

struct HostTime {
    // The host answered at all; the transport states mean something only then.
    bool known = false;
    bool playing = false;
    bool recording = false;
    bool cycleActive = false;
    bool tempoKnown = false;
    double tempo = 0.0;  // beats per minute
    bool ppqKnown = false;
    double ppqPosition = 0.0;  // quarter notes
    bool barStartKnown = false;
    double barStartPosition = 0.0;
    bool cycleKnown = false;
    double cycleStartPosition = 0.0;
    double cycleEndPosition = 0.0;
    bool samplePositionKnown = false;
    double samplePosition = 0.0;
    bool timeSignatureKnown = false;
    int32_t timeSigNumerator = 0;
    int32_t timeSigDenominator = 0;
};

}  // namespace kzu
