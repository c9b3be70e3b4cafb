// One queued MIDI message, 8 bytes, as the block frame hands it to process.
#pragma once

#include <cstdint>

namespace kzu {

struct MidiMessage {
    int32_t sampleOffset;
    uint8_t data[3];
    uint8_t size;
};
static_assert(sizeof(MidiMessage) == 8, "MidiMessage is 8 bytes");

constexpr int32_t kMidiQueueCapacity = 1024;

// Bytes that belong to a message with this status byte: 1, 2 or 3.
int midiMessageSize(uint8_t status);

}  // namespace kzu
