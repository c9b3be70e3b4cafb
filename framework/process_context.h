// What process sees of one block: the host's buffers, the queued MIDI and the
// host's transport, condensed. Lives on the frame's stack for one call.
#pragma once

#include <cstdint>

#include "midi_message.h"

namespace kzu {

struct ProcessContext {
    float** inputs;
    float** outputs;
    int32_t numInputs;
    int32_t numOutputs;
    int32_t numFrames;
    const MidiMessage* midiEvents;
    int32_t numMidiEvents;
    double sampleRate;
    bool hasTimeInfo;
    bool playing;
    bool recording;
    bool cycleActive;
    bool tempoValid;
    bool ppqValid;
    double tempo;
    double ppqPosition;
    double barStartPosition;
    double cycleStartPosition;
    double cycleEndPosition;
    double samplePosition;
    int32_t timeSigNumerator;
    int32_t timeSigDenominator;
};

}  // namespace kzu
