// A small VST 2 host: loads a plug-in library, creates instances through
// VSTPluginMain with our own host callback, and wraps the dispatcher and the
// record's callbacks. Used by the tests, the benchmarks and the tools, so it
// also has to cope with other makers' plug-ins.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vst2.h"

namespace kzuhost {

typedef AEffect* (*PluginEntry)(audioMasterCallback host);

// A dlopen'ed plug-in library; closed (dlclose) when destroyed.
class Library {
public:
    // Null on failure, with dlerror's text (or a missing-entry message) in error.
    static std::unique_ptr<Library> open(const std::string& path, std::string& error);
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    PluginEntry entry() const { return entry_; }
    const std::string& path() const { return path_; }
    // Any other exported symbol (dlsym), or null.
    void* symbol(const char* name) const;

private:
    Library() = default;
    void* handle_ = nullptr;
    PluginEntry entry_ = nullptr;
    std::string path_;
};

// One MIDI event block the plug-in sent with audioMasterProcessEvents, copied.
struct SentEvents {
    std::vector<VstMidiEvent> midi;
    int32_t numEvents = 0;
};

struct HostOptions {
    VstIntPtr versionAnswer = 2400;
};

// Sees every request the plug-in makes of the host, before it is answered.
typedef void (*HostCallObserver)(void* context, int32_t opcode);

// One plug-in instance. The destructor sends effClose unless close() ran.
class Instance {
public:
    // Calls VSTPluginMain. Null when the plug-in answers null (error says so).
    static std::unique_ptr<Instance> create(const Library& library, std::string& error,
                                            const HostOptions& options = HostOptions());
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    AEffect* effect() const { return effect_; }

    VstIntPtr dispatch(int32_t opcode, int32_t index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f);
    // Runs a text opcode into a zeroed 512-byte buffer and returns the text.
    std::string text(int32_t opcode, int32_t index = 0);

    std::string effectName() { return text(effGetEffectName); }
    std::string vendorString() { return text(effGetVendorString); }
    std::string productString() { return text(effGetProductString); }
    std::string parameterName(int32_t index) { return text(effGetParamName, index); }
    std::string parameterLabel(int32_t index) { return text(effGetParamLabel, index); }
    std::string parameterDisplay(int32_t index) { return text(effGetParamDisplay, index); }
    std::string programName() { return text(effGetProgramName); }
    std::string programNameIndexed(int32_t index);
    bool setParameterText(int32_t index, const std::string& text);
    VstIntPtr canDo(const char* capability);

    void setParameter(int32_t index, float value);
    float getParameter(int32_t index);

    void setSampleRate(double rate);
    void setBlockSize(int32_t frames);
    void resume();
    void suspend();
    void setProgram(int32_t program);

    // Bytes of effGetChunk, copied; empty when the plug-in answers 0.
    std::vector<uint8_t> getChunk();
    bool setChunk(const std::vector<uint8_t>& bytes);

    void processReplacing(float** inputs, float** outputs, int32_t frames);

    // Time info answered to audioMasterGetTime; without it the host answers 0.
    void setTimeInfo(const VstTimeInfo& info);
    void clearTimeInfo();
    void setTempo(double bpm);  // a time info with only kVstTempoValid
    VstTimeInfo& timeInfo() { return timeInfo_; }
    int64_t timeRequests() const { return timeRequests_; }
    VstIntPtr lastTimeRequestFilter() const { return lastTimeFilter_; }

    // Every audioMasterProcessEvents the plug-in sent, in order.
    std::vector<SentEvents>& sentEvents() { return sentEvents_; }

    // One observer at a time; null stops observing.
    void observeHostCalls(HostCallObserver observer, void* context);

    // Deletes the instance now (effClose); later calls do nothing.
    void close();

    static VstIntPtr hostCallback(AEffect* effect, int32_t opcode, int32_t index, VstIntPtr value, void* ptr,
                                  float opt);

private:
    Instance() = default;
    VstIntPtr answer(int32_t opcode, int32_t index, VstIntPtr value, void* ptr, float opt);

    AEffect* effect_ = nullptr;
    HostOptions options_;
    VstTimeInfo timeInfo_ = {};
    bool hasTimeInfo_ = false;
    int64_t timeRequests_ = 0;
    VstIntPtr lastTimeFilter_ = 0;
    std::vector<SentEvents> sentEvents_;
    HostCallObserver observer_ = nullptr;
    void* observerContext_ = nullptr;
};

}  // namespace kzuhost
