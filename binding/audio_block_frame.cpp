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

// The transport states whatever the request filter was; samplePos always.
void readHostTime(const VstTimeInfo& info, HostTime& time) {
    const int32_t flags = info.flags;
    time.known = true;
    time.playing = (flags & kVstTransportPlaying) != 0;
    time.recording = (flags & kVstTransportRecording) != 0;
    time.cycleActive = (flags & kVstTransportCycleActive) != 0;
    time.tempoKnown = (flags & kVstTempoValid) != 0;
    time.tempo = info.tempo;
    time.ppqKnown = (flags & kVstPpqPosValid) != 0;
    time.ppqPosition = info.ppqPos;
    time.barStartKnown = (flags & kVstBarsValid) != 0;
    time.barStartPosition = info.barStartPos;
    time.cycleKnown = (flags & kVstCyclePosValid) != 0;
    time.cycleStartPosition = info.cycleStartPos;
    time.cycleEndPosition = info.cycleEndPos;
    time.samplePositionKnown = true;
    time.samplePosition = info.samplePos;
    time.timeSignatureKnown = (flags & kVstTimeSigValid) != 0;
    time.timeSigNumerator = info.timeSigNumerator;
    time.timeSigDenominator = info.timeSigDenominator;
}

class Vst2Host final : public BlockHost {
public:
    explicit Vst2Host(Plugin& plugin) : plugin_(plugin) {}

    void readTime(HostTime& time) override {
        if (plugin_.hostCallback == nullptr || plugin_.effect == nullptr) return;
        const VstIntPtr answer = plugin_.hostCallback(plugin_.effect, audioMasterGetTime, 0,
                                                      kTimeRequestFilter, nullptr, 0.0f);
        if (answer != 0) readHostTime(*reinterpret_cast<const VstTimeInfo*>(answer), time);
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
