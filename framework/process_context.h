// What process sees of one block: the host's buffers, the queued MIDI and the
// host's transport, condensed. Lives on the frame's stack for one call. The
// time fields start at what a host that tells nothing means: stopped, 120
// beats per minute, 4/4, every position 0.
#pragma once

#include <cstdint>

#include "midi_message.h"

namespace kzu {

struct ProcessContext {
    float** inputs = nullptr;
    float** outputs = nullptr;
    int32_t numInputs = 0;
    int32_t numOutputs = 0;
    int32_t numFrames = 0;
    const MidiMessage* midiEvents = nullptr;
    int32_t numMidiEvents = 0;
    double sampleRate = 0.0;
    bool hasTimeInfo = false;
    bool playing = false;
    bool recording = false;
    bool cycleActive = false;
    bool tempoValid = false;
    bool ppqValid = false;
    double tempo = 120.0;
    double ppqPosition = 0.0;
    double barStartPosition = 0.0;
    double cycleStartPosition = 0.0;
    double cycleEndPosition = 0.0;
    double samplePosition = 0.0;
    int32_t timeSigNumerator = 4;
    int32_t timeSigDenominator = 4;
};

}  // namespace kzu
