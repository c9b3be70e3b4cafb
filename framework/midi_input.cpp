// The MIDI input queue made ready for one block: in time order, every event
// inside the block. Audio thread: no allocation, no lock.
#include "plugin.h"

namespace kzu {

void Plugin::prepareMidiInput(int32_t numFrames) {
    // Stable insertion sort: linear for the usual, already ordered input.
    for (int32_t i = 1; i < midiInCount; ++i) {
        const MidiMessage taken = midiIn[i];
        int32_t j = i;
        for (; j > 0 && midiIn[j - 1].sampleOffset > taken.sampleOffset; --j)
            midiIn[j] = midiIn[j - 1];
        midiIn[j] = taken;
    }
    for (int32_t i = 0; i < midiInCount; ++i)
        if (midiIn[i].sampleOffset >= numFrames) midiIn[i].sampleOffset = numFrames - 1;
}

}  // namespace kzu
