// kzu::Plugin: the whole contract between an effect and the host binding.
// Host contract: the dispatcher and the parameter callbacks may come from any
// control thread; processBlock and receiveEvents come from the audio thread
// and never allocate, lock or make system calls. Value cells are the only
// data shared between the two sides (relaxed atomics), plus resetPending,
// which hands a reset request to the audio thread with release/acquire.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "midi_message.h"
#include "parameter.h"
#include "process_context.h"
#include "vst2.h"

namespace kzu {

struct Preset {
    std::string name;
    std::vector<float> plainValues;
};

class Plugin {
public:
    Plugin() = default;
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    // Virtual slots, in this order.
    virtual ~Plugin();
    virtual void prepare(double sampleRate, int32_t maximumBlockSize);
    virtual void reset();
    virtual void process(const ProcessContext& context) = 0;
    virtual void parameterChanged(int32_t index, float plainValue);
    virtual void saveExtraState(std::vector<uint8_t>& bytes);
    virtual void loadExtraState(const uint8_t* bytes, uint32_t size);
    virtual bool formatParameterValue(int32_t index, std::string& text, float plainValue);

    // Registries (construction only).
    int32_t addParameter(const Parameter& descriptor);
    void addPreset(const char* presetName, std::vector<float>& plainValues);

    // Value cells (any thread).
    void setPlainValue(int32_t index, float plain);
    std::string parameterText(int32_t index);
    float plainValue(int32_t index) const {
        return parameters[static_cast<size_t>(index)].toPlain(
            values[static_cast<size_t>(index)]->load(std::memory_order_relaxed));
    }
    int32_t parameterCount() const { return static_cast<int32_t>(parameters.size()); }
    int32_t presetCount() const { return static_cast<int32_t>(presets.size()); }

    // Programs and state (control thread).
    void setProgram(int32_t index);
    std::vector<uint8_t>& saveState();
    bool loadState(const uint8_t* data, uint32_t size);

    // Host switched the instance on (control thread).
    void resume();

    // Audio thread.
    void processBlock(float** inputs, float** outputs, int32_t numFrames);
    VstIntPtr receiveEvents(const VstEvents* events);
    void prepareMidiInput(int32_t numFrames);
    void flushMidiOutput();

    AEffect* effect = nullptr;
    audioMasterCallback hostCallback = nullptr;
    const char* name = nullptr;
    const char* vendor = nullptr;
    int32_t uniqueId = 0;
    int32_t version = 0;
    bool isSynth = false;
    int32_t numInputs = 2;
    int32_t numOutputs = 2;
    // Set by an effect whose process writes every sample of every output
    // channel; the frame then skips silencing them first.
    bool writesEveryOutput = false;
    bool midiInput = false;
    bool midiOutput = false;
    int32_t initialDelay = 0;
    int32_t tailSize = 0;
    std::vector<Parameter> parameters;
    std::vector<std::atomic<float>*> values;
    std::vector<Preset> presets;
    int32_t currentProgram = 0;
    double sampleRate = 44100.0;
    int32_t blockSize = 128;
    bool prepared = false;
    std::atomic<bool> resetPending{false};
    std::vector<uint8_t> chunkBuffer;
    MidiMessage midiIn[kMidiQueueCapacity] = {};
    int32_t midiInCount = 0;
    MidiMessage midiOut[kMidiQueueCapacity] = {};
    VstMidiEvent midiOutEvents[kMidiQueueCapacity] = {};
    VstEvent* midiOutPointers[kMidiQueueCapacity] = {};
    VstEventsBlock<kMidiQueueCapacity> midiOutBlock = {};
    int32_t midiOutCount = 0;
};

// One line on standard error: "[plugin] " + message + newline.
void warn(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace kzu
