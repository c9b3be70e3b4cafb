// A minimal VST 3 host of our own, for every architecture: dlopens the
// bundle's library, calls ModuleEntry, takes the factory, creates the audio
// processor class and drives one instance as a host does: initialize,
// stereo buses, setupProcessing, switch on, blocks with parameter queues and
// a process context, state through a memory stream, and everything undone
// in order at the end. The host's own objects (stream, queues) live in the
// host and are never freed by the plug-in; the queues hold fixed arrays, so
// a block allocates nothing on the host's side either.
#pragma once

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "vst3_interfaces.h"

namespace vst3host {

using namespace kzuvst3;

// One reference to an interface, released when dropped.
template <typename I>
class Ptr {
public:
    Ptr() = default;
    explicit Ptr(I* object) : object_(object) {}
    Ptr(Ptr&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
    Ptr& operator=(Ptr&& other) noexcept {
        if (this != &other) {
            reset();
            object_ = other.object_;
            other.object_ = nullptr;
        }
        return *this;
    }
    Ptr(const Ptr&) = delete;
    Ptr& operator=(const Ptr&) = delete;
    ~Ptr() { reset(); }
    void reset() {
        if (object_ != nullptr) object_->release();
        object_ = nullptr;
    }
    I* get() const { return object_; }
    I* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    I* object_ = nullptr;
};

// The interface iid of object, or none.
template <typename I>
Ptr<I> query(FUnknown* object, const Uid& iid) {
    void* found = nullptr;
    if (object == nullptr || object->queryInterface(iid.bytes, &found) != kResultOk) return Ptr<I>();
    return Ptr<I>(static_cast<I*>(found));
}

// UTF-16 of the plug-in's texts to UTF-8 (the basic plane is enough here).
inline std::string utf8(const TChar* text, size_t capacity = 128) {
    std::string out;
    for (size_t i = 0; i < capacity && text[i] != 0; ++i) {
        const uint32_t c = text[i];
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// An ASCII text as the host hands it over: UTF-16, terminated.
inline std::vector<TChar> utf16(const std::string& text) {
    std::vector<TChar> out(text.begin(), text.end());
    out.push_back(0);
    return out;
}

// Objects the host owns on its stack or in its records: counting is moot.
template <typename I>
class HostObject : public I {
public:
    tresult queryInterface(const TUID iid, void** obj) override {
        if (obj == nullptr) return kInvalidArgument;
        if (sameUid(iid, kFUnknownIid) || sameUid(iid, iid_)) {
            *obj = static_cast<I*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }

protected:
    explicit HostObject(const Uid& iid) : iid_(iid) {}
    ~HostObject() = default;

private:
    Uid iid_;
};

// A stream over bytes in memory, with the faults a careless host's or a
// damaged file's stream has.
class MemoryStream final : public HostObject<IBStream> {
public:
    enum class Fault {
        None,
        ReadFails,     // every read answers kResultFalse and reads nothing
        OneByteReads,  // every read gives at most one byte
        Endless,       // the bytes repeat forever; reads never come to an end
    };
    MemoryStream() : HostObject(kIBStreamIid) {}
    explicit MemoryStream(std::vector<uint8_t> bytes, Fault fault = Fault::None)
        : HostObject(kIBStreamIid), bytes_(std::move(bytes)), fault_(fault) {}

    tresult read(void* buffer, int32 numBytes, int32* numBytesRead) override {
        if (numBytesRead != nullptr) *numBytesRead = 0;
        if (buffer == nullptr || numBytes < 0) return kInvalidArgument;
        if (fault_ == Fault::ReadFails) return kResultFalse;
        int64 count = numBytes;
        if (fault_ == Fault::Endless) {
            uint8_t* out = static_cast<uint8_t*>(buffer);
            for (int64 i = 0; i < count; ++i, ++position_)
                out[i] = bytes_.empty() ? 0 : bytes_[static_cast<size_t>(position_) % bytes_.size()];
            handedOut_ += count;
            if (numBytesRead != nullptr) *numBytesRead = numBytes;
            return kResultOk;
        }
        count = std::min<int64>(count, std::max<int64>(0, static_cast<int64>(bytes_.size()) - position_));
        if (fault_ == Fault::OneByteReads) count = std::min<int64>(count, 1);
        if (count > 0)
            std::memcpy(buffer, &bytes_[static_cast<size_t>(position_)], static_cast<size_t>(count));
        position_ += count;
        handedOut_ += count;
        if (numBytesRead != nullptr) *numBytesRead = static_cast<int32>(count);
        return kResultOk;
    }
    tresult write(void* buffer, int32 numBytes, int32* numBytesWritten) override {
        if (numBytesWritten != nullptr) *numBytesWritten = 0;
        if (buffer == nullptr || numBytes < 0) return kInvalidArgument;
        const size_t end = static_cast<size_t>(position_) + static_cast<size_t>(numBytes);
        if (end > bytes_.size()) bytes_.resize(end);
        std::memcpy(&bytes_[static_cast<size_t>(position_)], buffer, static_cast<size_t>(numBytes));
        position_ += numBytes;
        if (numBytesWritten != nullptr) *numBytesWritten = numBytes;
        return kResultOk;
    }
    tresult seek(int64 pos, int32 mode, int64* result) override {
        const int64 size = fault_ == Fault::Endless ? INT64_MAX / 2 : static_cast<int64>(bytes_.size());
        const int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position_ : size;
        if (mode < kIBSeekSet || mode > kIBSeekEnd) return kInvalidArgument;
        position_ = std::max<int64>(0, base + pos);
        if (result != nullptr) *result = position_;
        return kResultOk;
    }
    tresult tell(int64* pos) override {
        if (pos == nullptr) return kInvalidArgument;
        *pos = position_;
        return kResultOk;
    }

    const std::vector<uint8_t>& bytes() const { return bytes_; }
    // Bytes the plug-in has read so far.
    int64 handedOut() const { return handedOut_; }
    void rewind() { position_ = 0; }

private:
    std::vector<uint8_t> bytes_;
    Fault fault_ = Fault::None;
    int64 position_ = 0;
    int64 handedOut_ = 0;
};

// One parameter's points in a block, in a fixed array.
class ParameterQueue final : public HostObject<IParamValueQueue> {
public:
    static constexpr int32 kCapacity = 16;
    ParameterQueue() : HostObject(kIParamValueQueueIid) {}

    ParamID getParameterId() override { return id_; }
    int32 getPointCount() override { return count_; }
    tresult getPoint(int32 index, int32& sampleOffset, ParamValue& value) override {
        if (index < 0 || index >= count_) return kInvalidArgument;
        sampleOffset = offsets_[index];
        value = values_[index];
        return kResultOk;
    }
    tresult addPoint(int32 sampleOffset, ParamValue value, int32& index) override {
        if (count_ == kCapacity) return kResultFalse;
        offsets_[count_] = sampleOffset;
        values_[count_] = value;
        index = count_++;
        return kResultOk;
    }
    void start(ParamID id) {
        id_ = id;
        count_ = 0;
    }

private:
    ParamID id_ = 0;
    int32 count_ = 0;
    int32 offsets_[kCapacity] = {};
    ParamValue values_[kCapacity] = {};
};

// The block's parameter changes: one queue per parameter that moved.
class ParameterChanges final : public HostObject<IParameterChanges> {
public:
    static constexpr int32 kCapacity = 16;
    ParameterChanges() : HostObject(kIParameterChangesIid) {}

    int32 getParameterCount() override { return count_; }
    IParamValueQueue* getParameterData(int32 index) override {
        return index >= 0 && index < count_ ? &queues_[index] : nullptr;
    }
    IParamValueQueue* addParameterData(const ParamID& id, int32& index) override {
        for (index = 0; index < count_; ++index)
            if (queues_[index].getParameterId() == id) return &queues_[index];
        if (count_ == kCapacity) return nullptr;
        queues_[count_].start(id);
        index = count_++;
        return &queues_[index];
    }

    // A point at offset in id's queue.
    void add(ParamID id, ParamValue value, int32 offset = 0) {
        int32 index = 0;
        IParamValueQueue* queue = addParameterData(id, index);
        if (queue != nullptr) queue->addPoint(offset, value, index);
    }
    void clear() { count_ = 0; }

private:
    ParameterQueue queues_[kCapacity];
    int32 count_ = 0;
};

// The host context handed to initialize: a host that offers nothing.
class HostContext final : public HostObject<FUnknown> {
public:
    HostContext() : HostObject(kFUnknownIid) {}
};

// The library: ModuleEntry on opening, ModuleExit and dlclose on closing.
class Module {
public:
    static std::unique_ptr<Module> open(const std::string& path, std::string& error) {
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            error = dlerror();
            return nullptr;
        }
        std::unique_ptr<Module> module(new Module);
        module->handle_ = handle;
        const auto entry = reinterpret_cast<ModuleEntryFunc>(dlsym(handle, "ModuleEntry"));
        const auto exit = reinterpret_cast<ModuleExitFunc>(dlsym(handle, "ModuleExit"));
        const auto getFactory = reinterpret_cast<GetFactoryProc>(dlsym(handle, "GetPluginFactory"));
        if (entry == nullptr || exit == nullptr || getFactory == nullptr) {
            error = "ModuleEntry, ModuleExit or GetPluginFactory missing in " + path;
            return nullptr;
        }
        if (!entry(handle)) {
            error = "ModuleEntry refused";
            return nullptr;
        }
        module->exit_ = exit;
        module->factory_ = Ptr<IPluginFactory>(getFactory());
        if (!module->factory_) {
            error = "GetPluginFactory gave none";
            return nullptr;
        }
        const int32 classes = module->factory_->countClasses();
        for (int32 i = 0; i < classes; ++i) {
            PClassInfo info{};
            if (module->factory_->getClassInfo(i, &info) != kResultOk) continue;
            if (std::strncmp(info.category, kAudioEffectClass, sizeof info.category) != 0) continue;
            std::memcpy(module->classId_.bytes, info.cid, sizeof info.cid);
            return module;
        }
        error = "no audio processor class in " + path;
        return nullptr;
    }
    ~Module() {
        factory_.reset();
        if (exit_ != nullptr) exit_();
        if (handle_ != nullptr) dlclose(handle_);
    }
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    IPluginFactory* factory() const { return factory_.get(); }
    const Uid& classId() const { return classId_; }

private:
    Module() = default;
    void* handle_ = nullptr;
    ModuleExitFunc exit_ = nullptr;
    Ptr<IPluginFactory> factory_;
    Uid classId_{};
};

// What a host gives setupProcessing.
struct HostSetup {
    double rate = 48000.0;
    int32 maximumBlock = 512;
    int32 mode = kRealtime;
};

// One initialized instance: the component, its processor and its edit
// controller (asked of the component, or made from the controller class
// the component names), and the controller's unit info. Switched off,
// terminated and released in that order when dropped.
class Instance {
public:
    static std::unique_ptr<Instance> create(const Module& module, std::string& error,
                                            FUnknown* context = &hostContext()) {
        std::unique_ptr<Instance> instance(new Instance);
        void* object = nullptr;
        if (module.factory()->createInstance(module.classId().bytes, kIComponentIid.bytes, &object) !=
                kResultOk ||
            object == nullptr) {
            error = "createInstance made no IComponent";
            return nullptr;
        }
        instance->component_ = Ptr<IComponent>(static_cast<IComponent*>(object));
        if (instance->component_->initialize(context) != kResultOk) {
            error = "the component's initialize refused";
            instance->component_.reset();
            return nullptr;
        }
        instance->processor_ = query<IAudioProcessor>(instance->component_.get(), kIAudioProcessorIid);
        instance->controller_ = query<IEditController>(instance->component_.get(), kIEditControllerIid);
        if (!instance->controller_) {
            TUID controllerId = {};
            object = nullptr;
            if (instance->component_->getControllerClassId(controllerId) == kResultOk &&
                module.factory()->createInstance(controllerId, kIEditControllerIid.bytes, &object) ==
                    kResultOk &&
                object != nullptr) {
                instance->controller_ = Ptr<IEditController>(static_cast<IEditController*>(object));
                instance->separateController_ = instance->controller_->initialize(context) == kResultOk;
            }
        }
        if (!instance->processor_ || !instance->controller_) {
            error = "no IAudioProcessor or no IEditController";
            return nullptr;
        }
        instance->units_ = query<IUnitInfo>(instance->controller_.get(), kIUnitInfoIid);
        return instance;
    }
    ~Instance() {
        if (processing_) processor_->setProcessing(0);
        if (active_) component_->setActive(0);
        if (separateController_) controller_->terminate();
        units_.reset();
        controller_.reset();
        processor_.reset();
        if (component_) component_->terminate();
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    IComponent* component() const { return component_.get(); }
    IAudioProcessor* processor() const { return processor_.get(); }
    IEditController* controller() const { return controller_.get(); }
    IUnitInfo* units() const { return units_.get(); }

    // Stereo in and out, the setup, switched on and processing: what a host
    // does before its first block. Empty, or the step that refused.
    std::string start(const HostSetup& setup = HostSetup()) {
        SpeakerArrangement in = kSpeakerArrStereo;
        SpeakerArrangement out = kSpeakerArrStereo;
        if (processor_->setBusArrangements(&in, 1, &out, 1) != kResultOk) return "setBusArrangements";
        ProcessSetup processSetup{setup.mode, kSample32, setup.maximumBlock, setup.rate};
        if (processor_->setupProcessing(processSetup) != kResultOk) return "setupProcessing";
        if (setActive(true) != kResultOk) return "setActive";
        if (setProcessing(true) != kResultOk) return "setProcessing";
        rate_ = setup.rate;
        return "";
    }
    tresult setActive(bool on) {
        const tresult result = component_->setActive(on ? 1 : 0);
        if (result == kResultOk) active_ = on;
        return result;
    }
    tresult setProcessing(bool on) {
        const tresult result = processor_->setProcessing(on ? 1 : 0);
        if (result == kResultOk) processing_ = on;
        return result;
    }

    // The parameter changes and the time the next block takes along.
    ParameterChanges& changes() { return changes_; }
    // What the last block reported as the processor's own changes.
    ParameterChanges& reported() { return reported_; }
    // A valid tempo; 0 or below: a context that says nothing of the tempo.
    void setTempo(double tempo) {
        context_ = ProcessContext{};
        context_.sampleRate = rate_;
        context_.tempo = tempo > 0.0 ? tempo : 120.0;
        context_.state = tempo > 0.0 ? static_cast<uint32>(ProcessContext::kTempoValid) : 0u;
        context_.timeSigNumerator = 4;
        context_.timeSigDenominator = 4;
    }
    ProcessContext& context() { return context_; }
    bool sendContext = true;

    // A block's data as a host fills it; the test may spoil it before process.
    ProcessData blockData(float** inputs, float** outputs, int32 frames) {
        inputBus_ = AudioBusBuffers{};
        inputBus_.numChannels = 2;
        inputBus_.channelBuffers32 = inputs;
        outputBus_ = AudioBusBuffers{};
        outputBus_.numChannels = 2;
        outputBus_.channelBuffers32 = outputs;
        ProcessData data{};
        data.processMode = kRealtime;
        data.symbolicSampleSize = kSample32;
        data.numSamples = frames;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inputBus_;
        data.outputs = &outputBus_;
        data.inputParameterChanges = &changes_;
        data.outputParameterChanges = &reported_;
        data.processContext = sendContext ? &context_ : nullptr;
        return data;
    }
    // One block; the changes are spent afterwards.
    tresult process(ProcessData& data) {
        reported_.clear();
        const tresult result = processor_->process(data);
        changes_.clear();
        return result;
    }
    tresult process(float** inputs, float** outputs, int32 frames) {
        ProcessData data = blockData(inputs, outputs, frames);
        return process(data);
    }

    // The component's state, as a host saves it.
    std::vector<uint8_t> state() {
        MemoryStream stream;
        if (component_->getState(&stream) != kResultOk) return {};
        return stream.bytes();
    }
    // Loads a state as a host restores a session: the component, then the
    // controller from the same bytes.
    tresult loadState(IBStream& stream) {
        const tresult result = component_->setState(&stream);
        if (result != kResultOk) return result;
        stream.seek(0, kIBSeekSet, nullptr);
        return controller_->setComponentState(&stream);
    }
    tresult loadState(const std::vector<uint8_t>& bytes) {
        MemoryStream stream(bytes);
        return loadState(stream);
    }

    static HostContext& hostContext() {
        static HostContext context;
        return context;
    }

private:
    Instance() { setTempo(0.0); }
    Ptr<IComponent> component_;
    Ptr<IAudioProcessor> processor_;
    Ptr<IEditController> controller_;
    Ptr<IUnitInfo> units_;
    bool separateController_ = false;
    bool active_ = false;
    bool processing_ = false;
    double rate_ = 48000.0;
    ParameterChanges changes_;
    ParameterChanges reported_;
    ProcessContext context_{};
    AudioBusBuffers inputBus_{};
    AudioBusBuffers outputBus_{};
};

}  // namespace vst3host
