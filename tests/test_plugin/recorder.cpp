#include "recorder.h"

#include <new>
#include <stdexcept>

#include "plugin_factory.h"

extern "C" __attribute__((visibility("default"))) kzutest::RecorderShared* kzuTestRecorderShared() {
    static kzutest::RecorderShared shared;
    return &shared;
}

namespace kzutest {

namespace {

kzu::Parameter continuous(const char* name, const char* unit, float minimum, float maximum,
                          float defaultValue) {
    kzu::Parameter parameter;
    parameter.id = name;
    parameter.name = name;
    parameter.unit = unit;
    parameter.minimum = minimum;
    parameter.maximum = maximum;
    parameter.defaultValue = defaultValue;
    return parameter;
}

kzu::Parameter integer(const char* name, float minimum, float maximum, float defaultValue) {
    kzu::Parameter parameter = continuous(name, "", minimum, maximum, defaultValue);
    parameter.kind = kzu::ParameterKind::Integer;
    return parameter;
}

bool allZero(const float* channel, int32_t frames) {
    for (int32_t i = 0; i < frames; ++i)
        if (channel[i] != 0.0f) return false;
    return true;
}

}  // namespace

LiveToken::LiveToken() { ++kzuTestRecorderShared()->liveInstances; }

LiveToken::~LiveToken() {
    --kzuTestRecorderShared()->liveInstances;
    ++kzuTestRecorderShared()->destroyed;
}

Recorder::Recorder() {
    const RecorderSetup& setup = kzuTestRecorderShared()->setup;
    name = "Recorder";
    vendor = "Kzu Tests";
    uniqueId = 0x4B7A5263;
    version = 7;
    isSynth = setup.isSynth;
    midiInput = setup.midiInput;
    midiOutput = setup.midiOutput;
    numInputs = setup.numInputs;
    numOutputs = setup.numOutputs;
    tailSize = -3;

    kzu::Parameter gain = continuous("Gain", "%", 0.0f, 100.0f, 25.0f);
    gain.decimals = 1;
    addParameter(gain);
    addParameter(integer("Steps", -3.0f, 12.0f, 2.0f));
    kzu::Parameter toggle;
    toggle.kind = kzu::ParameterKind::Toggle;
    toggle.id = toggle.name = "Switch";
    addParameter(toggle);
    std::vector<std::string> modes = {"Alpha", "Beta", "Gamma"};
    addParameter(kzu::choiceParameter("Mode", "Mode", modes, 1));
    kzu::Parameter longName = continuous(kLongParameterName, "dB", -60.0f, 0.0f, -6.0f);
    longName.automatable = false;
    addParameter(longName);
    addParameter(integer("Wide", -3.0e9f, 3.0e9f, 0.0f));

    // As if memory ran out half-way through the registrations.
    if (setup.throwInConstructor) throw std::bad_alloc();

    if (setup.withPresets) {
        std::vector<float> first = {50.0f, 4.0f, 1.0f, 2.0f, -12.0f, 0.0f};
        addPreset("First Program", first);
        std::vector<float> second = {75.0f, -3.0f, 0.0f, 0.0f, -30.0f, 0.0f};
        addPreset(kLongProgramName, second);
    }
}

Recorder::~Recorder() = default;

void Recorder::prepare(double rate, int32_t maximumBlockSize) {
    note(Step::Prepare, rate, maximumBlockSize);
    if (throwInPrepare) throw std::bad_alloc();
}

void Recorder::reset() {
    note(Step::Reset);
    if (throwInReset) throw std::runtime_error("reset");
}

void Recorder::process(const kzu::ProcessContext& context) {
    note(Step::Process, 0.0, context.numFrames);
    lastContext = context;
    registerInProcess = kzu::readControlRegister();

    volatile float tiny = 1e-30f;
    volatile float small = 1e-10f;
    denormalResult = tiny * small;
    volatile float denormal = 1e-40f;
    volatile float zero = 0.0f;
    denormalOperand = denormal + zero;

    seenMidiCount = context.numMidiEvents;
    for (int32_t i = 0; i < context.numMidiEvents; ++i) seenMidi[i] = context.midiEvents[i];
    midiOutCountAtEntry = midiOutCount;

    for (int32_t c = 0; c < context.numOutputs && c < kMaxChannels; ++c) {
        const float* channel = context.outputs[c];
        outputSilentAtEntry[c] = channel != nullptr && allZero(channel, context.numFrames);
        outputFirstAtEntry[c] = channel != nullptr ? channel[0] : -1.0f;
    }

    if (writeOutputs) {
        for (int32_t c = 0; c < context.numOutputs; ++c) {
            float* channel = context.outputs[c];
            if (channel == nullptr) continue;
            for (int32_t i = 0; i < context.numFrames; ++i) channel[i] = outputValue;
        }
    }

    for (int32_t i = 0; i < midiToSendCount && midiOutCount < kzu::kMidiQueueCapacity; ++i)
        midiOut[midiOutCount++] = midiToSend[i];
    if (forceOutputCount != 0) midiOutCount = forceOutputCount;

    if (flipInProcess != 0) kzu::writeControlRegister(kzu::readControlRegister() ^ flipInProcess);
    if (throwInProcess) throw std::runtime_error("process");
}

void Recorder::parameterChanged(int32_t index, float plainValue) {
    if (throwInParameterChanged) throw std::runtime_error("parameterChanged");
    ++changes;
    lastChangedIndex = index;
    lastChangedPlain = plainValue;
}

void Recorder::saveExtraState(std::vector<uint8_t>& bytes) {
    if (throwInSaveExtraState) throw std::bad_alloc();
    bytes.push_back(0x5A);
}

bool Recorder::formatParameterValue(int32_t, std::string& text, float) {
    if (throwInFormat) {
        text = "partial";
        throw std::bad_alloc();
    }
    return false;
}

}  // namespace kzutest

kzu::Plugin* kzu::createPlugin() { return new kzutest::Recorder(); }
