// VST 2 MIDI between host and effect through two fixed queues inside the
// Plugin. Audio thread: the intake and the flush never allocate or lock.
#include "plugin.h"

namespace kzu {

int midiMessageSize(uint8_t status) {
    if (status < 0xF0) return (status & 0xE0) == 0xC0 ? 2 : 3;
    if (status == 0xF1 || status == 0xF3) return 2;
    if (status == 0xF2) return 3;
    return 1;
}

VstIntPtr Plugin::receiveEvents(const VstEvents* events) {
    if (events == nullptr) return 1;
    // A host switching on meanwhile empties the queue: these events go with it.
    const EngineHold hold(engineClaim);
    if (!hold.held()) return 1;
    // Hosts hand over longer blocks than the declared two pointers.
    VstEvent* const* list = events->events;
    for (int32_t i = 0; i < events->numEvents; ++i) {
        const VstEvent* event = list[i];
        if (event == nullptr || event->type != kVstMidiType) continue;
        if (midiInCount >= kMidiQueueCapacity) return 1;
        const VstMidiEvent& midi = *reinterpret_cast<const VstMidiEvent*>(event);
        MidiMessage& entry = midiIn[midiInCount++];
        entry.sampleOffset = midi.deltaFrames < 0 ? 0 : midi.deltaFrames;
        for (int b = 0; b < 3; ++b) entry.data[b] = static_cast<uint8_t>(midi.midiData[b]);
        entry.size = static_cast<uint8_t>(midiMessageSize(entry.data[0]));
    }
    return 1;
}

void Plugin::flushMidiOutput() {
    if (midiOutCount <= 0 || hostCallback == nullptr || effect == nullptr || !midiOutput) return;
    // process writes the count itself; a count past the arrays must not carry the flush with it.
    const int32_t count = midiOutCount > kMidiQueueCapacity ? kMidiQueueCapacity : midiOutCount;
    for (int32_t i = 0; i < count; ++i) {
        const MidiMessage& message = midiOut[i];
        VstMidiEvent& event = midiOutEvents[i];
        event.type = kVstMidiType;
        event.byteSize = static_cast<int32_t>(sizeof(VstMidiEvent));
        event.deltaFrames = message.sampleOffset;
        event.flags = 0;
        event.noteLength = 0;
        event.noteOffset = 0;
        for (int b = 0; b < 3; ++b) event.midiData[b] = static_cast<char>(message.data[b]);
        event.midiData[3] = 0;
        event.detune = 0;
        event.noteOffVelocity = 0;
        event.reserved1 = 0;
        event.reserved2 = 0;
        midiOutPointers[i] = reinterpret_cast<VstEvent*>(&event);
    }
    midiOutBlock.numEvents = count;
    midiOutBlock.reserved = 0;
    for (int32_t i = 0; i < count; ++i) midiOutBlock.events[i] = midiOutPointers[i];
    hostCallback(effect, audioMasterProcessEvents, 0, 0,
                 reinterpret_cast<VstEvents*>(&midiOutBlock), 0.0f);
    midiOutCount = 0;
}

}  // namespace kzu
