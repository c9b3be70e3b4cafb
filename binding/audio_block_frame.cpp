// The VST 2 host's audio call: the framework's run of one block, told the
// time by the host's answer to audioMasterGetTime and sending the MIDI
// output with audioMasterProcessEvents. Audio thread: no allocation, no
// lock, no system call.
#include "record_callbacks.h"

namespace kzu {

namespace {

// The flags the frame reads from the host's answer (bits 9 to 13).
constexpr VstIntPtr kTimeRequestFilter =
    kVstPpqPosValid | kVstTempoValid | kVstBarsValid | kVstCyclePosValid | kVstTimeSigValid;

// The transport states whatever the request filter was; samplePos always;
// each figure only under its flag, else the context's default stands.
void readHostTime(const VstTimeInfo& info, ProcessContext& context) {
    const int32_t flags = info.flags;
    context.hasTimeInfo = true;
    context.playing = (flags & kVstTransportPlaying) != 0;
    context.recording = (flags & kVstTransportRecording) != 0;
    context.cycleActive = (flags & kVstTransportCycleActive) != 0;
    context.tempoValid = (flags & kVstTempoValid) != 0;
    context.ppqValid = (flags & kVstPpqPosValid) != 0;
    if (context.tempoValid) context.tempo = info.tempo;
    if (context.ppqValid) context.ppqPosition = info.ppqPos;
    if ((flags & kVstBarsValid) != 0) context.barStartPosition = info.barStartPos;
    if ((flags & kVstCyclePosValid) != 0) {
        context.cycleStartPosition = info.cycleStartPos;
        context.cycleEndPosition = info.cycleEndPos;
    }
    context.samplePosition = info.samplePos;
    if ((flags & kVstTimeSigValid) != 0) {
        context.timeSigNumerator = info.timeSigNumerator;
        context.timeSigDenominator = info.timeSigDenominator;
    }
}

class Vst2Host final : public BlockHost {
public:
    explicit Vst2Host(Plugin& plugin) : plugin_(plugin) {}

    void readTime(ProcessContext& context) override {
        if (plugin_.hostCallback == nullptr || plugin_.effect == nullptr) return;
        const VstIntPtr answer = plugin_.hostCallback(plugin_.effect, audioMasterGetTime, 0,
                                                      kTimeRequestFilter, nullptr, 0.0f);
        if (answer != 0) readHostTime(*reinterpret_cast<const VstTimeInfo*>(answer), context);
    }

    void sendMidiOutput() override { plugin_.flushMidiOutput(); }

private:
    Plugin& plugin_;
};

}  // namespace

void processReplacing(AEffect* effect, float** inputs, float** outputs, int32_t sampleFrames) {
    Plugin* plugin = pluginOf(effect);
    if (plugin == nullptr) return;
    Vst2Host host(*plugin);
    plugin->processBlock(inputs, outputs, sampleFrames, host);
}

}  // namespace kzu
