// The object itself and its component face: interfaces, reference count,
// buses, switching on, and the component state, which is the framework's
// state chunk.
#include "single_component.h"

#include <cstring>
#include <vector>

#include "state_stream.h"
#include "utf16_text.h"

namespace kzuvst3 {

namespace {

bool mainAudioBus(MediaType type, BusDirection dir, int32 index) {
    return type == kAudio && (dir == kInput || dir == kOutput) && index == 0;
}

}  // namespace

SingleComponent::SingleComponent(kzu::Plugin* plugin) : plugin_(plugin) {}

SingleComponent::~SingleComponent() {
    if (handler_ != nullptr) handler_->release();
}

tresult SingleComponent::queryInterface(const TUID iid, void** obj) {
    if (obj == nullptr) return kInvalidArgument;
    void* face = nullptr;
    if (sameUid(iid, kFUnknownIid) || sameUid(iid, kIPluginBaseIid) || sameUid(iid, kIComponentIid))
        face = static_cast<IComponent*>(this);
    else if (sameUid(iid, kIAudioProcessorIid))
        face = static_cast<IAudioProcessor*>(this);
    else if (sameUid(iid, kIProcessContextRequirementsIid))
        face = static_cast<IProcessContextRequirements*>(this);
    else if (sameUid(iid, kIEditControllerIid))
        face = static_cast<IEditController*>(this);
    else if (sameUid(iid, kIUnitInfoIid))
        face = static_cast<IUnitInfo*>(this);
    *obj = face;
    if (face == nullptr) return kNoInterface;
    addRef();
    return kResultOk;
}

uint32 SingleComponent::addRef() { return references_.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32 SingleComponent::release() {
    const uint32 left = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
}

tresult SingleComponent::initialize(FUnknown*) { return kResultOk; }

tresult SingleComponent::terminate() {
    if (handler_ != nullptr) handler_->release();
    handler_ = nullptr;
    return kResultOk;
}

// The controller is this object: there is no class of its own to name.
tresult SingleComponent::getControllerClassId(TUID classId) {
    if (classId != nullptr) std::memset(classId, 0, sizeof(TUID));
    return kResultFalse;
}

tresult SingleComponent::setIoMode(IoMode) { return kNotImplemented; }

int32 SingleComponent::getBusCount(MediaType type, BusDirection dir) {
    return mainAudioBus(type, dir, 0) ? 1 : 0;
}

tresult SingleComponent::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) {
    if (!mainAudioBus(type, dir, index)) return kInvalidArgument;
    std::memset(&bus, 0, sizeof bus);
    bus.mediaType = kAudio;
    bus.direction = dir;
    bus.channelCount = dir == kInput ? plugin_->numInputs : plugin_->numOutputs;
    try {
        copyUtf16(bus.name, 128, dir == kInput ? "Input" : "Output");
    } catch (...) {
        // Nameless rather than nothing.
    }
    bus.busType = kMain;
    bus.flags = BusInfo::kDefaultActive;
    return kResultOk;
}

tresult SingleComponent::getRoutingInfo(RoutingInfo&, RoutingInfo&) { return kNotImplemented; }

tresult SingleComponent::activateBus(MediaType type, BusDirection dir, int32 index, TBool) {
    return mainAudioBus(type, dir, index) ? kResultOk : kInvalidArgument;
}

// Prepares for the rate and block size of setupProcessing and starts the echo
// clean at the values set so far (a loaded state, setParamNormalized): what
// the first block's queues bring glides from them, as VST 2 automation after
// switching on does. Off, a block is silence until the host switches on again.
tresult SingleComponent::setActive(TBool state) {
    if (state == 0) {
        active_.store(false, std::memory_order_release);
        return kResultOk;
    }
    try {
        plugin_->resume();
    } catch (...) {
        return kOutOfMemory;
    }
    active_.store(true, std::memory_order_release);
    return kResultOk;
}

// A refused or damaged state does what a refused VST 2 chunk does.
tresult SingleComponent::loadComponentState(IBStream* state) {
    if (state == nullptr) return kInvalidArgument;
    try {
        std::vector<uint8_t> bytes;
        if (!readState(*state, bytes)) return kResultFalse;
        if (!plugin_->loadState(bytes.data(), static_cast<uint32_t>(bytes.size())))
            return kResultFalse;
        // As edits too: Ardour 7.3 picks the saved program again just before
        // it loads the state, and the program's values it was told would
        // otherwise reach the next block after the state's.
        announceValues();
        return kResultOk;
    } catch (...) {
        return kInternalError;
    }
}

tresult SingleComponent::saveComponentState(IBStream* state) {
    if (state == nullptr) return kInvalidArgument;
    try {
        return writeState(*state, plugin_->saveState()) ? kResultOk : kResultFalse;
    } catch (...) {
        return kInternalError;
    }
}

}  // namespace kzuvst3
