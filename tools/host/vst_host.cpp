/*
 * Loads a VST 2 library, creates instances from it and carries calls both ways between host and
 * plug-in. Calls to the plug-in go through the effect record, mostly by way of dispatch; calls
 * from it arrive in the static hostCallback, which finds the Instance and hands over to answer. An
 * Instance keeps no reference to its Library, so it must be destroyed first: effClose still runs
 * code in the loaded library. After close the record pointer is null and the wrappers turn into
 * no-ops that answer zero or empty.
 */
#include "vst_host.h"

#include <dlfcn.h>

#include <cstring>

namespace kzuhost {

namespace {
// The instance whose VSTPluginMain is running on this thread: the version
// query arrives before the record exists, so it cannot be found through it.
thread_local Instance* creating = nullptr;
}  // namespace

std::unique_ptr<Library> Library::open(const std::string& path, std::string& error) {
    // Clears any older error, so the text read below belongs to this dlopen.
    dlerror();
    // RTLD_NOW makes a library with unresolved functions fail here instead of at a later call.
    // RTLD_LOCAL keeps its symbols from being used to resolve those of libraries loaded later.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        error = why != nullptr ? why : ("cannot load " + path);
        return nullptr;
    }
    void* symbol = dlsym(handle, "VSTPluginMain");
    if (symbol == nullptr) symbol = dlsym(handle, "main");  // pre-2.4 plug-ins
    if (symbol == nullptr) {
        error = path + ": no VSTPluginMain entry point";
        dlclose(handle);
        return nullptr;
    }
    // The constructor is private, so std::make_unique cannot be used. Once handle_ is set, the
    // destructor does the dlclose.
    std::unique_ptr<Library> library(new Library());
    library->handle_ = handle;
    library->entry_ = reinterpret_cast<PluginEntry>(symbol);
    library->path_ = path;
    return library;
}

void* Library::symbol(const char* name) const { return dlsym(handle_, name); }

Library::~Library() {
    if (handle_ != nullptr) dlclose(handle_);
}

std::unique_ptr<Instance> Instance::create(const Library& library, std::string& error,
                                           const HostOptions& options) {
    std::unique_ptr<Instance> instance(new Instance());
    instance->options_ = options;
    // The former value is put back afterwards, so a create that runs inside another on the same
    // thread does not take away the outer one's instance.
    Instance* previous = creating;
    creating = instance.get();
    AEffect* effect = library.entry()(&Instance::hostCallback);
    creating = previous;
    if (effect == nullptr) {
        error = library.path() + ": the plug-in refused to create an instance";
        return nullptr;
    }
    // Checked before the record is used for anything else. effect_ is still null here, so
    // destroying the instance calls nothing through an unknown record.
    if (effect->magic != kEffectMagic) {
        error = library.path() + ": not a VST 2 effect (bad magic)";
        return nullptr;
    }
    // From here on hostCallback finds the instance through the record. The plug-in holds this raw
    // address, which is why an Instance can be neither copied nor assigned.
    effect->user = instance.get();
    instance->effect_ = effect;
    return instance;
}

Instance::~Instance() { close(); }

void Instance::close() {
    if (effect_ == nullptr) return;
    AEffect* effect = effect_;
    // Cleared before the call, so that a second close, or a call made through this instance while
    // effClose runs, does nothing.
    effect_ = nullptr;
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
}

VstIntPtr Instance::dispatch(int32_t opcode, int32_t index, VstIntPtr value, void* ptr, float opt) {
    if (effect_ == nullptr) return 0;
    // Sent through close, so that the pointer is cleared and the destructor does not close the
    // record again.
    if (opcode == effClose) {
        close();
        return 0;
    }
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

// The buffer is zeroed so that an opcode the plug-in ignores gives an empty string, and the last
// byte is set again in case the plug-in filled it all.
std::string Instance::text(int32_t opcode, int32_t index) {
    char buffer[512];
    std::memset(buffer, 0, sizeof buffer);
    dispatch(opcode, index, 0, buffer, 0.0f);
    buffer[sizeof buffer - 1] = '\0';
    return buffer;
}

std::string Instance::programNameIndexed(int32_t index) {
    char buffer[512];
    std::memset(buffer, 0, sizeof buffer);
    dispatch(effGetProgramNameIndexed, index, 0, buffer, 0.0f);
    buffer[sizeof buffer - 1] = '\0';
    return buffer;
}

bool Instance::setParameterText(int32_t index, const std::string& text) {
    // The dispatcher takes a writable pointer, so the plug-in gets a copy and the caller's string
    // stays as it was.
    std::string copy = text;
    return dispatch(effString2Parameter, index, 0, &copy[0], 0.0f) != 0;
}

// The cast only satisfies the dispatcher's signature. Callers pass string literals, so the plug-in
// must not write to the text.
VstIntPtr Instance::canDo(const char* capability) {
    return dispatch(effCanDo, 0, 0, const_cast<char*>(capability), 0.0f);
}

void Instance::setParameter(int32_t index, float value) {
    if (effect_ != nullptr) effect_->setParameter(effect_, index, value);
}

float Instance::getParameter(int32_t index) {
    return effect_ != nullptr ? effect_->getParameter(effect_, index) : 0.0f;
}

void Instance::setSampleRate(double rate) {
    dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
}

void Instance::setBlockSize(int32_t frames) { dispatch(effSetBlockSize, 0, frames); }
void Instance::resume() { dispatch(effMainsChanged, 0, 1); }
void Instance::suspend() { dispatch(effMainsChanged, 0, 0); }
void Instance::setProgram(int32_t program) { dispatch(effSetProgram, 0, program); }

std::vector<uint8_t> Instance::getChunk() {
    void* data = nullptr;
    // The plug-in stores the address of its own memory in data and returns the size. The bytes are
    // copied and the memory is left to the plug-in.
    VstIntPtr size = dispatch(effGetChunk, 0, 0, &data, 0.0f);
    if (size <= 0 || data == nullptr) return {};
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(bytes, bytes + size);
}

bool Instance::setChunk(const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> copy = bytes;
    return dispatch(effSetChunk, 0, static_cast<VstIntPtr>(copy.size()), copy.empty() ? nullptr : copy.data(),
                    0.0f) != 0;
}

// Without a processReplacing function in the record, the outputs keep what the caller had in them.
void Instance::processReplacing(float** inputs, float** outputs, int32_t frames) {
    if (effect_ != nullptr && effect_->processReplacing != nullptr)
        effect_->processReplacing(effect_, inputs, outputs, frames);
}

void Instance::setTimeInfo(const VstTimeInfo& info) {
    timeInfo_ = info;
    hasTimeInfo_ = true;
}

// Only the flag is dropped; the stored values stay, and timeInfo() still reaches them.
void Instance::clearTimeInfo() { hasTimeInfo_ = false; }

// Replaces the whole time info, so a position or time signature set earlier is gone.
void Instance::setTempo(double bpm) {
    VstTimeInfo info = {};
    info.tempo = bpm;
    info.flags = kVstTempoValid;
    setTimeInfo(info);
}

VstIntPtr Instance::hostCallback(AEffect* effect, int32_t opcode, int32_t index, VstIntPtr value, void* ptr,
                                 float opt) {
    Instance* self = nullptr;
    // While the plug-in's entry point runs, the effect may be null or its user field not yet set;
    // then the instance being created on this thread answers.
    if (effect != nullptr && effect->user != nullptr)
        self = static_cast<Instance*>(effect->user);
    else
        self = creating;
    if (self == nullptr) return opcode == audioMasterVersion ? 2400 : 0;
    return self->answer(opcode, index, value, ptr, opt);
}

void Instance::observeHostCalls(HostCallObserver observer, void* context) {
    observer_ = observer;
    observerContext_ = context;
}

VstIntPtr Instance::answer(int32_t opcode, int32_t, VstIntPtr value, void* ptr, float) {
    if (observer_ != nullptr) observer_(observerContext_, opcode);
    switch (opcode) {
        case audioMasterVersion: return options_.versionAnswer;
        case audioMasterGetTime:
            // Requests are counted even when there is no time info to give.
            ++timeRequests_;
            lastTimeFilter_ = value;
            // The plug-in gets a pointer into this instance, not a copy, so a later setTimeInfo
            // changes what it points at.
            return hasTimeInfo_ ? reinterpret_cast<VstIntPtr>(&timeInfo_) : 0;
        case audioMasterProcessEvents: {
            if (ptr == nullptr) return 0;
            const VstEvents* events = static_cast<const VstEvents*>(ptr);
            SentEvents copy;
            // Counts all events of the block, while midi takes only the MIDI ones, so the two can
            // differ: three events with one of another type give numEvents 3 and two entries.
            copy.numEvents = events->numEvents;
            for (int32_t i = 0; i < events->numEvents; ++i) {
                const VstEvent* event = events->events[i];
                if (event != nullptr && event->type == kVstMidiType)
                    copy.midi.push_back(*reinterpret_cast<const VstMidiEvent*>(event));
            }
            sentEvents_.push_back(std::move(copy));
            return 1;
        }
        case audioMasterCurrentId: return 0;
        default: return 0;
    }
}

}  // namespace kzuhost
