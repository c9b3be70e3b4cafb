// The processor face: bus arrangements, processing setup and the block. A
// block takes the last point of each parameter queue before it runs, so a
// change lands at the start of its block, as a VST 2 host's automation set
// before the same block does; then the framework runs the block with the
// host's process context as its time. Audio thread for process: no
// allocation, no lock, no system call.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "block_host.h"
#include "parameter_ids.h"
#include "single_component.h"

namespace kzuvst3 {

namespace {

// The VST 3 host hands its time over with the block, in the process context:
// each figure is taken only under its own flag (the sample position is always
// valid), straight into the framework's context. Without a valid tempo the
// framework keeps its fallback.
class ProcessContextTime final : public kzu::BlockHost {
public:
    explicit ProcessContextTime(const ProcessContext* given) : given_(given) {}

    void readTime(kzu::ProcessContext& context) override {
        if (given_ == nullptr) return;
        const ProcessContext& time = *given_;
        const uint32 state = time.state;
        context.hasTimeInfo = true;
        context.playing = (state & ProcessContext::kPlaying) != 0;
        context.recording = (state & ProcessContext::kRecording) != 0;
        context.cycleActive = (state & ProcessContext::kCycleActive) != 0;
        context.tempoValid = (state & ProcessContext::kTempoValid) != 0;
        context.ppqValid = (state & ProcessContext::kProjectTimeMusicValid) != 0;
        if (context.tempoValid) context.tempo = time.tempo;
        if (context.ppqValid) context.ppqPosition = time.projectTimeMusic;
        if ((state & ProcessContext::kBarPositionValid) != 0)
            context.barStartPosition = time.barPositionMusic;
        if ((state & ProcessContext::kCycleValid) != 0) {
            context.cycleStartPosition = time.cycleStartMusic;
            context.cycleEndPosition = time.cycleEndMusic;
        }
        context.samplePosition = static_cast<double>(time.projectTimeSamples);
        if ((state & ProcessContext::kTimeSigValid) != 0) {
            context.timeSigNumerator = time.timeSigNumerator;
            context.timeSigDenominator = time.timeSigDenominator;
        }
    }

private:
    const ProcessContext* given_;
};

constexpr bool isStereo(SpeakerArrangement arrangement) { return arrangement == kSpeakerArrStereo; }

// The bus's first two channels, null where the host gave none.
void channelsOf(const AudioBusBuffers* buses, int32 count, float* channels[2]) {
    channels[0] = channels[1] = nullptr;
    if (buses == nullptr || count < 1 || buses[0].channelBuffers32 == nullptr) return;
    for (int32 c = 0; c < 2 && c < buses[0].numChannels; ++c)
        channels[c] = buses[0].channelBuffers32[c];
}

}  // namespace

tresult SingleComponent::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                            SpeakerArrangement* outputs, int32 numOuts) {
    if (numIns != 1 || numOuts != 1 || inputs == nullptr || outputs == nullptr) return kResultFalse;
    return isStereo(inputs[0]) && isStereo(outputs[0]) ? kResultTrue : kResultFalse;
}

tresult SingleComponent::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) {
    if ((dir != kInput && dir != kOutput) || index != 0) return kInvalidArgument;
    arr = kSpeakerArrStereo;
    return kResultOk;
}

tresult SingleComponent::canProcessSampleSize(int32 symbolicSampleSize) {
    return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

uint32 SingleComponent::getLatencySamples() {
    return static_cast<uint32>(std::max(plugin_->initialDelay, int32_t{0}));
}

// Taken at the next switch-on (or the next block, for a host that does not
// switch off first).
tresult SingleComponent::setupProcessing(ProcessSetup& setup) {
    if (setup.symbolicSampleSize != kSample32) return kResultFalse;
    if (!plugin_->setSampleRate(setup.sampleRate)) return kResultFalse;
    plugin_->setBlockSize(setup.maxSamplesPerBlock);
    return kResultOk;
}

tresult SingleComponent::setProcessing(TBool) { return kResultOk; }

// Feedback can ring for ever.
uint32 SingleComponent::getTailSamples() { return kInfiniteTail; }

uint32 SingleComponent::getProcessContextRequirements() {
    using R = IProcessContextRequirements;
    return R::kNeedTempo | R::kNeedTransportState | R::kNeedProjectTimeMusic |
           R::kNeedBarPositionMusic | R::kNeedCycleMusic | R::kNeedTimeSignature;
}

int32 SingleComponent::effectParameter(ParamID id) const {
    return id < static_cast<ParamID>(plugin_->parameterCount()) ? static_cast<int32>(id) : -1;
}

int32 SingleComponent::programAt(ParamValue normalised) const {
    const int32 last = plugin_->presetCount() - 1;
    if (last < 1) return 0;
    const double clamped = std::min(std::max(normalised, 0.0), 1.0);
    return static_cast<int32>(std::lround(clamped * last));
}

ParamValue SingleComponent::programNormal(int32 program) const {
    const int32 last = plugin_->presetCount() - 1;
    return last > 0 ? static_cast<double>(program) / last : 0.0;
}

void SingleComponent::applyValue(ParamID id, ParamValue value) {
    if (std::isnan(value)) return;
    const int32 index = effectParameter(id);
    if (index >= 0) {
        // The VST 2 edition's parameter path, with the value it would be sent.
        plugin_->setNormalisedValue(index, static_cast<float>(std::min(std::max(value, 0.0), 1.0)));
    } else if (id == kBypassId) {
        bypassed_.store(value >= 0.5, std::memory_order_relaxed);
    }
}

void SingleComponent::pickProgram(int32 program) {
    plugin_->setProgram(program);
    lastPick_.store(program, std::memory_order_relaxed);
    valuesToReport_.store(true, std::memory_order_release);
}

// A program picked in the same block as a control moves is loaded first, so
// that the control's value stands whatever order the host queued them in. A
// pick the controller has already loaded is not loaded again: hosts send a
// pick both ways, and Ardour 7.3 sends a session's last pick before its state,
// whose values must stand.
void SingleComponent::takeParameterChanges(IParameterChanges& changes) {
    const int32 count = changes.getParameterCount();
    for (const bool programs : {true, false}) {
        for (int32 i = 0; i < count; ++i) {
            IParamValueQueue* queue = changes.getParameterData(i);
            if (queue == nullptr) continue;
            const ParamID id = queue->getParameterId();
            if ((id == kProgramChangeId) != programs) continue;
            const int32 points = queue->getPointCount();
            if (points < 1) continue;
            int32 offset = 0;
            ParamValue value = 0.0;
            if (queue->getPoint(points - 1, offset, value) != kResultOk) continue;
            if (!programs) {
                applyValue(id, value);
            } else if (!std::isnan(value)) {
                const int32 program = programAt(value);
                if (program != lastPick_.load(std::memory_order_relaxed)) pickProgram(program);
            }
        }
    }
}

// Every control's value as the host's own change from the processor: how a
// host learns what a program pick moved without the controller calling it
// back (Ardour 7.3 locks itself up when restartComponent comes from inside
// its program pick).
void SingleComponent::reportValues(IParameterChanges& changes) {
    for (int32 i = 0; i < plugin_->parameterCount(); ++i) {
        const ParamID id = static_cast<ParamID>(i);
        int32 queueIndex = 0;
        IParamValueQueue* queue = changes.addParameterData(id, queueIndex);
        if (queue == nullptr) continue;
        int32 pointIndex = 0;
        queue->addPoint(0, getParamNormalized(id), pointIndex);
    }
}

void SingleComponent::passThrough(float* const inputs[2], float* const outputs[2], int32 frames) {
    const size_t count = static_cast<size_t>(frames);
    for (int32 c = 0; c < 2; ++c) {
        if (outputs[c] == nullptr) continue;
        if (inputs[c] == nullptr)
            std::fill(outputs[c], outputs[c] + count, 0.0f);
        else if (inputs[c] != outputs[c])
            std::memmove(outputs[c], inputs[c], count * sizeof(float));
    }
}

tresult SingleComponent::process(ProcessData& data) {
    try {
        if (data.inputParameterChanges != nullptr)
            takeParameterChanges(*data.inputParameterChanges);
        // A plain read first: the usual block has nothing to report, and an
        // exchange costs more.
        if (data.outputParameterChanges != nullptr &&
            valuesToReport_.load(std::memory_order_relaxed) &&
            valuesToReport_.exchange(false, std::memory_order_acquire))
            reportValues(*data.outputParameterChanges);
        // Hosts send blocks without frames to hand parameter changes over.
        if (data.numSamples < 1) return kResultOk;
        if (data.symbolicSampleSize != kSample32) return kResultFalse;

        const bool bypassed = bypassed_.load(std::memory_order_relaxed);
        // Whatever the echo held when bypass began is not heard when it ends.
        if (bypassedBlock_ && !bypassed)
            plugin_->resetPending.store(true, std::memory_order_release);
        bypassedBlock_ = bypassed;

        float* inputs[2];
        float* outputs[2];
        channelsOf(data.inputs, data.numInputs, inputs);
        channelsOf(data.outputs, data.numOutputs, outputs);
        if (bypassed) {
            passThrough(inputs, outputs, data.numSamples);
        } else if (!active_.load(std::memory_order_acquire)) {
            // Before the host switched the instance on there is nothing prepared to run.
            for (float* channel : outputs)
                if (channel != nullptr) std::fill(channel, channel + data.numSamples, 0.0f);
        } else {
            ProcessContextTime host(data.processContext);
            plugin_->processBlock(inputs, outputs, data.numSamples, host);
        }
        if (data.outputs != nullptr && data.numOutputs >= 1) data.outputs[0].silenceFlags = 0;
        return kResultOk;
    } catch (...) {
        return kInternalError;
    }
}

}  // namespace kzuvst3
