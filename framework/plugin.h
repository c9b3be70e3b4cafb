// kzu::Plugin: the whole contract between an effect and the host bindings.
// Host contract: configuration, programs, state, switching on and the value
// cells may be used from any control thread; processBlock and receiveEvents
// come from the audio thread and never allocate (once prepared), lock or
// make system calls. What the two sides share: the value cells (relaxed
// atomics, no order between them); sampleRate and blockSize, each stored
// before prepared is cleared (release) and read by the block that finds it
// cleared (acquire), so the block after the last change prepares with the
// last values; resetPending, a reset request handed over the same way; and
// engineClaim, which keeps a switch-on that a host sends during a block from
// running prepare or reset beside process.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "block_host.h"
#include "engine_claim.h"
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
    // A host's normalised value as it sent it: clamped into 0..1, a NaN ignored.
    void setNormalisedValue(int32_t index, float normalised);
    std::string parameterText(int32_t index);
    // The text of any plain value of the parameter, not only its current one.
    std::string parameterText(int32_t index, float plain);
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

    // Host configuration (control thread): takes effect at the next prepare.
    // A rate the engine cannot hold is refused (false) and changes nothing.
    bool setSampleRate(double rate);
    void setBlockSize(int32_t frames);
    // Host switched the instance on (control thread).
    void resume();
    // Prepares for the host's latest rate and block size unless that is done;
    // a block size below 1 (the host gave none) counts as
    // framesWithoutBlockSize. Only with engineClaim held.
    void prepareIfNeeded(int32_t framesWithoutBlockSize) {
        // Inline, so the usual block pays one plain read.
        if (!prepared.load(std::memory_order_acquire)) prepareNow(framesWithoutBlockSize);
    }
    // The rest of prepareIfNeeded, when a prepare may be due.
    void prepareNow(int32_t framesWithoutBlockSize);

    // Audio thread. processBlock is every format's run of one block; the
    // format says through host what its host's time is and where MIDI goes.
    void processBlock(float** inputs, float** outputs, int32_t numFrames, BlockHost& host);
    void prepareMidiInput(int32_t numFrames);
    // The VST 2 binding's MIDI intake and delivery.
    VstIntPtr receiveEvents(const VstEvents* events);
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
    // A VST 3 host may pick programs from its controller and its audio
    // thread at once.
    std::atomic<int32_t> currentProgram{0};
    // Set by the host, read by prepare; blockSize is also raised by blocks.
    std::atomic<double> sampleRate{44100.0};
    std::atomic<int32_t> blockSize{128};
    std::atomic<bool> prepared{false};
    // The rate of the last prepare, which process is told (held with engineClaim).
    double preparedSampleRate = 44100.0;
    std::atomic<bool> resetPending{false};
    EngineClaim engineClaim;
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
