// A recording effect built on the real binding and framework, so the binding
// tests watch the frame from inside through the real ABI. A test reaches the
// instance through the record's object pointer (same compiler, same layout),
// configures faults and MIDI through plain fields, and reads what was seen.
// Recording uses fixed arrays only: the audio path stays free of allocation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "flush_to_zero.h"
#include "plugin.h"

namespace kzutest {

// Read by the constructor of the next instance; the record is built from it.
struct RecorderSetup {
    bool isSynth = false;
    bool midiInput = false;
    bool midiOutput = false;
    int32_t numInputs = 2;
    int32_t numOutputs = 2;
    bool withPresets = true;
    bool throwInConstructor = false;
};

// Lives in the library; the test finds it through kRecorderSharedSymbol.
struct RecorderShared {
    RecorderSetup setup;
    int32_t liveInstances = 0;
    int32_t destroyed = 0;
};

extern "C" typedef RecorderShared* (*RecorderSharedEntry)();
constexpr const char* kRecorderSharedSymbol = "kzuTestRecorderShared";

// Parameters of every instance, in index order.
enum RecorderParameter : int32_t {
    kGain = 0,      // Continuous 0..100 "%", default 25, one decimal
    kSteps = 1,     // Integer -3..12, default 2
    kSwitch = 2,    // Toggle, default off
    kMode = 3,      // Choice "Alpha", "Beta", "Gamma", default "Beta"
    kLongName = 4,  // Continuous -60..0 "dB", a 40-character name, not automatable
    kWide = 5,      // Integer -3e9..3e9, beyond int32 on both ends
    kRecorderParameterCount = 6,
};
constexpr const char* kLongParameterName = "Feedback amount of the second tap, in dB";
constexpr const char* kLongProgramName = "A program name of thirty chars";

// Counts live instances in the shared record; as a member it is released
// also when the constructor fails half-way.
struct LiveToken {
    LiveToken();
    ~LiveToken();
    LiveToken(const LiveToken&) = delete;
    LiveToken& operator=(const LiveToken&) = delete;
};

enum class Step : int32_t { Prepare, Reset, Process, TimeRequest, MidiSent };

struct StepRecord {
    Step step;
    double sampleRate;  // Prepare
    int32_t frames;     // Prepare: maximum block size; Process: block frames
};

class Recorder : public kzu::Plugin {
public:
    Recorder();
    ~Recorder() override;

    void prepare(double rate, int32_t maximumBlockSize) override;
    void reset() override;
    void process(const kzu::ProcessContext& context) override;
    void parameterChanged(int32_t index, float plainValue) override;
    void saveExtraState(std::vector<uint8_t>& bytes) override;
    bool formatParameterValue(int32_t index, std::string& text, float plainValue) override;

    // Also called from the test's host, so host requests land in the same log.
    void note(Step step, double rate = 0.0, int32_t frames = 0) {
        if (stepCount < kMaxSteps) steps[stepCount++] = StepRecord{step, rate, frames};
    }
    void clearSteps() { stepCount = 0; }
    int32_t count(Step step) const {
        int32_t n = 0;
        for (int32_t i = 0; i < stepCount; ++i) n += steps[i].step == step ? 1 : 0;
        return n;
    }

    LiveToken live;

    // Faults, set by the test.
    bool throwInPrepare = false;
    bool throwInReset = false;
    bool throwInProcess = false;
    bool throwInParameterChanged = false;
    bool throwInFormat = false;
    bool throwInSaveExtraState = false;
    // process writes the register with these bits flipped (0: leaves it alone).
    kzu::ControlRegister flipInProcess = 0;

    // What process does to the outputs: nothing, or fill with outputValue.
    bool writeOutputs = false;
    float outputValue = 0.5f;

    // MIDI that process appends to midiOut (up to the capacity).
    kzu::MidiMessage midiToSend[kzu::kMidiQueueCapacity] = {};
    int32_t midiToSendCount = 0;
    // When not 0, process leaves this as the midiOut count, whatever it is.
    int32_t forceOutputCount = 0;

    // Records.
    static constexpr int32_t kMaxSteps = 64;
    StepRecord steps[kMaxSteps] = {};
    int32_t stepCount = 0;

    kzu::ProcessContext lastContext = {};
    kzu::MidiMessage seenMidi[kzu::kMidiQueueCapacity] = {};
    int32_t seenMidiCount = 0;
    int32_t midiOutCountAtEntry = -1;

    static constexpr int32_t kMaxChannels = 4;
    // Outputs as process found them: whether each channel held only zeros.
    bool outputSilentAtEntry[kMaxChannels] = {};
    float outputFirstAtEntry[kMaxChannels] = {};

    kzu::ControlRegister registerInProcess = 0;
    float denormalResult = -1.0f;   // 1e-30 x 1e-10, computed inside process
    float denormalOperand = -1.0f;  // 1e-40 + 0, computed inside process

    int32_t changes = 0;
    int32_t lastChangedIndex = -1;
    float lastChangedPlain = 0.0f;
};

}  // namespace kzutest
