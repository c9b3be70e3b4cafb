// Everything between the host's processReplacing and the effect's process.
// Audio thread: no allocation, no lock, no system call; the steps of
// processBlock run in a fixed order that effects and tests rely on.
#include <algorithm>

#include "flush_to_zero.h"
#include "record_callbacks.h"

namespace kzu {

namespace {

// The flags the frame reads from the host's answer (bits 9 to 13).
constexpr VstIntPtr kTimeRequestFilter =
    kVstPpqPosValid | kVstTempoValid | kVstBarsValid | kVstCyclePosValid | kVstTimeSigValid;

// Zeroes every output that is not also an input; with no inputs, every output.
void clearOutputs(float** inputs, int32_t numInputs, float** outputs, int32_t numOutputs,
                  int32_t numFrames) {
    for (int32_t c = 0; c < numOutputs; ++c) {
        float* channel = outputs[c];
        if (channel == nullptr) continue;
        bool inPlace = false;
        for (int32_t k = 0; inputs != nullptr && k < numInputs && !inPlace; ++k)
            inPlace = inputs[k] == channel;
        if (!inPlace) std::fill(channel, channel + numFrames, 0.0f);
    }
}

void readHostTime(const VstTimeInfo& time, ProcessContext& context) {
    const int32_t flags = time.flags;
    context.hasTimeInfo = true;
    context.playing = (flags & kVstTransportPlaying) != 0;
    context.recording = (flags & kVstTransportRecording) != 0;
    context.cycleActive = (flags & kVstTransportCycleActive) != 0;
    context.tempoValid = (flags & kVstTempoValid) != 0;
    context.ppqValid = (flags & kVstPpqPosValid) != 0;
    if (context.tempoValid) context.tempo = time.tempo;
    if (context.ppqValid) context.ppqPosition = time.ppqPos;
    if (flags & kVstBarsValid) context.barStartPosition = time.barStartPos;
    if (flags & kVstCyclePosValid) {
        context.cycleStartPosition = time.cycleStartPos;
        context.cycleEndPosition = time.cycleEndPos;
    }
    context.samplePosition = time.samplePos;
    if (flags & kVstTimeSigValid) {
        context.timeSigNumerator = time.timeSigNumerator;
        context.timeSigDenominator = time.timeSigDenominator;
    }
}

}  // namespace

void Plugin::processBlock(float** inputs, float** outputs, int32_t numFrames) {
    const FlushToZero flushToZero;

    if (!prepared) {
        prepare(sampleRate, blockSize >= 1 ? blockSize : numFrames);
        prepared = true;
    }

    if (resetPending.exchange(false, std::memory_order_acq_rel)) reset();

    if (numFrames > blockSize) blockSize = numFrames;

    prepareMidiInput(numFrames);

    ProcessContext context;
    context.inputs = inputs;
    context.outputs = outputs;
    context.numInputs = numInputs;
    context.numOutputs = numOutputs;
    context.numFrames = numFrames;
    context.midiEvents = midiIn;
    context.numMidiEvents = midiInCount;
    context.sampleRate = sampleRate;
    context.hasTimeInfo = false;
    context.playing = false;
    context.recording = false;
    context.cycleActive = false;
    context.tempoValid = false;
    context.ppqValid = false;
    context.tempo = 120.0;
    context.ppqPosition = 0.0;
    context.barStartPosition = 0.0;
    context.cycleStartPosition = 0.0;
    context.cycleEndPosition = 0.0;
    context.samplePosition = 0.0;
    context.timeSigNumerator = 4;
    context.timeSigDenominator = 4;

    if (hostCallback != nullptr && effect != nullptr) {
        const VstIntPtr answer =
            hostCallback(effect, audioMasterGetTime, 0, kTimeRequestFilter, nullptr, 0.0f);
        if (answer != 0) readHostTime(*reinterpret_cast<const VstTimeInfo*>(answer), context);
    }

    if (!writesEveryOutput) clearOutputs(inputs, numInputs, outputs, numOutputs, numFrames);

    midiOutCount = 0;

    process(context);

    midiInCount = 0;

    flushMidiOutput();
}

void processReplacing(AEffect* effect, float** inputs, float** outputs, int32_t sampleFrames) {
    if (sampleFrames < 1) return;
    Plugin* plugin = pluginOf(effect);
    // Hosts always pass an output array; without one there is nowhere to write.
    if (plugin == nullptr || outputs == nullptr) return;
    try {
        plugin->processBlock(inputs, outputs, sampleFrames);
    } catch (...) {
        // The block is lost, and with it its MIDI input; the host hears silence, and a
        // failed prepare leaves the instance unprepared, so the next block tries again.
        clearOutputs(nullptr, 0, outputs, plugin->numOutputs, sampleFrames);
        plugin->midiInCount = 0;
    }
}

}  // namespace kzu
