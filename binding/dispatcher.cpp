// The host's requests, one small case per served opcode, found through a
// table indexed by opcode. Control threads only (effProcessEvents excepted,
// which comes on the audio thread and only queues). Texts are built in full
// before the first byte goes to the host, and any exception answers 0, so a
// failed request leaves the host's buffer as it was.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bounded_copy.h"
#include "record_callbacks.h"

namespace kzu {

namespace {

struct Request {
    AEffect* effect;
    int32_t index;
    VstIntPtr value;
    void* ptr;
    float opt;
};

typedef VstIntPtr (*Case)(Plugin& plugin, const Request& request);

constexpr int32_t kLastOpcode = effGetNumMidiOutputChannels;

// Texts handed to the host, by their longest length in characters.
constexpr size_t kProgramNameLength = 24;
constexpr size_t kParameterTextLength = 31;
constexpr size_t kEffectNameLength = 32;
constexpr size_t kProductTextLength = 64;
constexpr size_t kPropertiesLabelLength = 63;
constexpr size_t kPropertiesShortLabelLength = 7;

const char* const kDefaultProgramName = "Default";

int32_t low32(VstIntPtr value) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uintptr_t>(value)));
}

bool validParameter(const Plugin& plugin, int32_t index) {
    return index >= 0 && index < plugin.parameterCount();
}

const Parameter& parameterAt(const Plugin& plugin, int32_t index) {
    return plugin.parameters[static_cast<size_t>(index)];
}

// Truncation toward zero that gives the same answer on every processor,
// also for numbers beyond int32.
int32_t truncateToInt32(float x) {
    if (std::isnan(x)) return 0;
    if (x >= 2147483648.0f) return INT32_MAX;
    if (x <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(x);
}

char* textBuffer(const Request& request) { return static_cast<char*>(request.ptr); }

VstIntPtr copyParameterText(const Request& request, const std::string& text) {
    boundedCopy(textBuffer(request), text.c_str(), kParameterTextLength);
    return 0;
}

VstIntPtr close(Plugin&, const Request& request) {
    closeInstance(request.effect);
    return 0;
}

VstIntPtr setProgram(Plugin& plugin, const Request& request) {
    plugin.setProgram(low32(request.value));
    return 0;
}

VstIntPtr getProgram(Plugin& plugin, const Request&) {
    return plugin.currentProgram.load(std::memory_order_relaxed);
}

VstIntPtr getProgramName(Plugin& plugin, const Request& request) {
    if (request.ptr == nullptr) return 0;
    const char* name = "";
    const int32_t program = plugin.currentProgram.load(std::memory_order_relaxed);
    if (plugin.presets.empty())
        name = kDefaultProgramName;
    else if (program >= 0 && program < plugin.presetCount())
        name = plugin.presets[static_cast<size_t>(program)].name.c_str();
    boundedCopy(textBuffer(request), name, kProgramNameLength);
    return 0;
}

VstIntPtr getParameterLabel(Plugin& plugin, const Request& request) {
    if (!validParameter(plugin, request.index) || request.ptr == nullptr) return 0;
    return copyParameterText(request, parameterAt(plugin, request.index).unit);
}

VstIntPtr getParameterDisplay(Plugin& plugin, const Request& request) {
    if (!validParameter(plugin, request.index) || request.ptr == nullptr) return 0;
    return copyParameterText(request, plugin.parameterText(request.index));
}

VstIntPtr getParameterName(Plugin& plugin, const Request& request) {
    if (!validParameter(plugin, request.index) || request.ptr == nullptr) return 0;
    return copyParameterText(request, parameterAt(plugin, request.index).name);
}

VstIntPtr setSampleRate(Plugin& plugin, const Request& request) {
    plugin.setSampleRate(static_cast<double>(request.opt));
    return 0;
}

VstIntPtr setBlockSize(Plugin& plugin, const Request& request) {
    plugin.setBlockSize(low32(request.value));
    return 0;
}

VstIntPtr mainsChanged(Plugin& plugin, const Request& request) {
    if (request.value != 0) plugin.resume();
    return 0;
}

VstIntPtr getChunk(Plugin& plugin, const Request& request) {
    if (request.ptr == nullptr) return 0;
    std::vector<uint8_t>& chunk = plugin.saveState();
    *static_cast<void**>(request.ptr) = chunk.data();
    return static_cast<VstIntPtr>(chunk.size());
}

VstIntPtr setChunk(Plugin& plugin, const Request& request) {
    // A negative count is no size at all; beyond 4 GiB the first 4 GiB are as good a view.
    if (request.value < 0) return 0;
    const uint32_t size = static_cast<uintptr_t>(request.value) > UINT32_MAX
                              ? UINT32_MAX
                              : static_cast<uint32_t>(request.value);
    return plugin.loadState(static_cast<const uint8_t*>(request.ptr), size) ? 1 : 0;
}

VstIntPtr processEvents(Plugin& plugin, const Request& request) {
    return plugin.receiveEvents(static_cast<const VstEvents*>(request.ptr));
}

VstIntPtr canBeAutomated(Plugin& plugin, const Request& request) {
    if (!validParameter(plugin, request.index)) return 0;
    return parameterAt(plugin, request.index).automatable ? 1 : 0;
}

VstIntPtr string2Parameter(Plugin& plugin, const Request& request) {
    if (!validParameter(plugin, request.index) || request.ptr == nullptr) return 0;
    float plain = 0.0f;
    if (!parameterAt(plugin, request.index)
             .plainFromText(static_cast<const char*>(request.ptr), plain))
        return 0;
    plugin.setPlainValue(request.index, plain);
    return 1;
}

VstIntPtr getProgramNameIndexed(Plugin& plugin, const Request& request) {
    const int32_t index = request.index;
    if (index < 0) return 0;
    const char* name = nullptr;
    if (plugin.presets.empty()) {
        if (index != 0) return 0;
        name = kDefaultProgramName;
    } else {
        if (index >= plugin.presetCount()) return 0;
        name = plugin.presets[static_cast<size_t>(index)].name.c_str();
    }
    if (request.ptr != nullptr) boundedCopy(textBuffer(request), name, kProgramNameLength);
    return 1;
}

VstIntPtr pinProperties(const Request& request, int32_t pinCount, const char* word) {
    const int32_t index = request.index;
    if (index < 0 || request.ptr == nullptr || index >= pinCount) return 0;
    VstPinProperties properties;
    std::memset(&properties, 0, sizeof properties);
    // Printed whole first, then cut to the record's fields.
    char text[32];
    std::snprintf(text, sizeof text, "%s %d", word, index + 1);
    boundedCopy(properties.label, text, sizeof properties.label - 1);
    std::snprintf(text, sizeof text, "%s%d", word, index + 1);
    boundedCopy(properties.shortLabel, text, sizeof properties.shortLabel - 1);
    // An even pin with a partner after it opens a stereo pair.
    const bool opensPair = index % 2 == 0 && index + 1 < pinCount;
    properties.flags = opensPair ? (kVstPinIsActive | kVstPinIsStereo) : kVstPinIsActive;
    std::memcpy(request.ptr, &properties, sizeof properties);
    return 1;
}

VstIntPtr getInputProperties(Plugin& plugin, const Request& request) {
    return pinProperties(request, plugin.numInputs, "In");
}

VstIntPtr getOutputProperties(Plugin& plugin, const Request& request) {
    return pinProperties(request, plugin.numOutputs, "Out");
}

VstIntPtr getPlugCategory(Plugin& plugin, const Request&) {
    return plugin.isSynth ? kPlugCategSynth : kPlugCategEffect;
}

VstIntPtr getEffectName(Plugin& plugin, const Request& request) {
    if (request.ptr != nullptr) boundedCopy(textBuffer(request), plugin.name, kEffectNameLength);
    return 1;
}

VstIntPtr getVendorString(Plugin& plugin, const Request& request) {
    if (request.ptr != nullptr) boundedCopy(textBuffer(request), plugin.vendor, kProductTextLength);
    return 1;
}

VstIntPtr getProductString(Plugin& plugin, const Request& request) {
    if (request.ptr != nullptr) boundedCopy(textBuffer(request), plugin.name, kProductTextLength);
    return 1;
}

VstIntPtr getVendorVersion(Plugin& plugin, const Request&) { return plugin.version; }

VstIntPtr canDo(Plugin& plugin, const Request& request) {
    if (request.ptr == nullptr) return 0;
    const char* text = static_cast<const char*>(request.ptr);
    const VstIntPtr receives = plugin.isSynth || plugin.midiInput ? 1 : -1;
    const VstIntPtr sends = plugin.midiOutput ? 1 : -1;
    const struct {
        const char* name;
        VstIntPtr answer;
    } capabilities[] = {
        // clang-format off
        {"receiveVstEvents", receives}, {"receiveVstMidiEvent", receives},
        {"sendVstEvents", sends},       {"sendVstMidiEvent", sends},
        {"receiveVstTimeInfo", 1},      {"bypass", -1},
        {"offline", -1},
        // clang-format on
    };
    for (const auto& capability : capabilities)
        if (std::strcmp(text, capability.name) == 0) return capability.answer;
    return 0;
}

VstIntPtr getTailSize(Plugin& plugin, const Request&) { return plugin.tailSize; }

VstIntPtr getParameterProperties(Plugin& plugin, const Request& request) {
    if (!validParameter(plugin, request.index) || request.ptr == nullptr) return 0;
    const Parameter& parameter = parameterAt(plugin, request.index);
    VstParameterProperties properties;
    std::memset(&properties, 0, sizeof properties);
    boundedCopy(properties.label, parameter.name.c_str(), kPropertiesLabelLength);
    boundedCopy(properties.shortLabel, parameter.name.c_str(), kPropertiesShortLabelLength);
    switch (parameter.kind) {
        case ParameterKind::Integer:
        case ParameterKind::Choice:
            properties.flags = kVstParameterUsesIntegerMinMax | kVstParameterUsesIntStep;
            properties.minInteger = truncateToInt32(parameter.minimum);
            properties.maxInteger = truncateToInt32(parameter.maximum);
            properties.stepInteger = 1;
            properties.largeStepInteger = 1;
            break;
        case ParameterKind::Toggle:
            properties.flags = kVstParameterIsSwitch;
            break;
        case ParameterKind::Continuous:
            break;
    }
    std::memcpy(request.ptr, &properties, sizeof properties);
    return 1;
}

VstIntPtr getVstVersion(Plugin&, const Request&) { return 2400; }

VstIntPtr setProcessPrecision(Plugin&, const Request& request) {
    return request.value == kVstProcessPrecision32 ? 1 : 0;
}

VstIntPtr getNumMidiInputChannels(Plugin& plugin, const Request&) {
    return plugin.isSynth || plugin.midiInput ? 16 : 0;
}

VstIntPtr getNumMidiOutputChannels(Plugin& plugin, const Request&) {
    return plugin.midiOutput ? 16 : 0;
}

struct CaseTable {
    Case cases[kLastOpcode + 1];
};

constexpr CaseTable makeCaseTable() {
    CaseTable table{};
    table.cases[effClose] = &close;
    table.cases[effSetProgram] = &setProgram;
    table.cases[effGetProgram] = &getProgram;
    table.cases[effGetProgramName] = &getProgramName;
    table.cases[effGetParamLabel] = &getParameterLabel;
    table.cases[effGetParamDisplay] = &getParameterDisplay;
    table.cases[effGetParamName] = &getParameterName;
    table.cases[effSetSampleRate] = &setSampleRate;
    table.cases[effSetBlockSize] = &setBlockSize;
    table.cases[effMainsChanged] = &mainsChanged;
    table.cases[effGetChunk] = &getChunk;
    table.cases[effSetChunk] = &setChunk;
    table.cases[effProcessEvents] = &processEvents;
    table.cases[effCanBeAutomated] = &canBeAutomated;
    table.cases[effString2Parameter] = &string2Parameter;
    table.cases[effGetProgramNameIndexed] = &getProgramNameIndexed;
    table.cases[effGetInputProperties] = &getInputProperties;
    table.cases[effGetOutputProperties] = &getOutputProperties;
    table.cases[effGetPlugCategory] = &getPlugCategory;
    table.cases[effGetEffectName] = &getEffectName;
    table.cases[effGetVendorString] = &getVendorString;
    table.cases[effGetProductString] = &getProductString;
    table.cases[effGetVendorVersion] = &getVendorVersion;
    table.cases[effCanDo] = &canDo;
    table.cases[effGetTailSize] = &getTailSize;
    table.cases[effGetParameterProperties] = &getParameterProperties;
    table.cases[effGetVstVersion] = &getVstVersion;
    table.cases[effSetProcessPrecision] = &setProcessPrecision;
    table.cases[effGetNumMidiInputChannels] = &getNumMidiInputChannels;
    table.cases[effGetNumMidiOutputChannels] = &getNumMidiOutputChannels;
    return table;
}

constexpr CaseTable kCases = makeCaseTable();

}  // namespace

VstIntPtr dispatcher(AEffect* effect, int32_t opcode, int32_t index, VstIntPtr value, void* ptr,
                     float opt) {
    Plugin* plugin = pluginOf(effect);
    if (plugin == nullptr || opcode < 1 || opcode > kLastOpcode) return 0;
    const Case serve = kCases.cases[opcode];
    if (serve == nullptr) return 0;
    try {
        return serve(*plugin, Request{effect, index, value, ptr, opt});
    } catch (...) {
        return 0;
    }
}

}  // namespace kzu
