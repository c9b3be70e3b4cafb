// The run of one block, the same for every format: everything between the
// host's audio call and the effect's process, in a fixed order that effects
// and tests rely on. Audio thread: no allocation (once prepared), no lock,
// no system call.
#include <algorithm>

#include "flush_to_zero.h"
#include "plugin.h"

namespace kzu {

namespace {

// Zeroes every output that is not also an input; with no inputs, every output.
void clearOutputs(float** inputs, int32_t numInputs, float** outputs, int32_t numOutputs,
                  int32_t numFrames) {
    for (int32_t c = 0; c < numOutputs; ++c) {
        float* channel = outputs[c];
        if (channel == nullptr) continue;
        bool inPlace = false;
        for (int32_t k = 0; inputs != nullptr && k < numInputs && !inPlace; ++k)
            inPlace = inputs[k] == channel;
        if (!inPlace) std::fill(channel, channel + numFrames, 0.0f);
    }
}

// Only ever raised here; a host's own figure may lower it in between.
void growBlockSize(std::atomic<int32_t>& blockSize, int32_t numFrames) {
    int32_t known = blockSize.load(std::memory_order_relaxed);
    while (numFrames > known &&
           !blockSize.compare_exchange_weak(known, numFrames, std::memory_order_relaxed)) {
    }
}

}  // namespace

void Plugin::processBlock(float** inputs, float** outputs, int32_t numFrames, BlockHost& host) {
    // Hosts always pass an output array; without one there is nowhere to write.
    if (numFrames < 1 || outputs == nullptr) return;
    const EngineHold hold(engineClaim);
    if (!hold.held()) {
        // A host is switching on during the block: the effect is not to be touched.
        clearOutputs(nullptr, 0, outputs, numOutputs, numFrames);
        return;
    }
    try {
        const FlushToZero flushToZero;

        prepareIfNeeded(numFrames);

        // A plain read first: the usual block has no reset waiting, and an
        // exchange costs more (on aarch64 a call to the C runtime's helper).
        if (resetPending.load(std::memory_order_relaxed) &&
            resetPending.exchange(false, std::memory_order_acq_rel))
            reset();

        growBlockSize(blockSize, numFrames);

        prepareMidiInput(numFrames);

        ProcessContext context;
        context.inputs = inputs;
        context.outputs = outputs;
        context.numInputs = numInputs;
        context.numOutputs = numOutputs;
        context.numFrames = numFrames;
        context.midiEvents = midiIn;
        context.numMidiEvents = midiInCount;
        context.sampleRate = preparedSampleRate;
        host.readTime(context);

        if (!writesEveryOutput) clearOutputs(inputs, numInputs, outputs, numOutputs, numFrames);

        midiOutCount = 0;

        process(context);

        midiInCount = 0;

        if (midiOutCount > 0) host.sendMidiOutput();
    } catch (...) {
        // The block is lost, and with it its MIDI input; the host hears silence, and a
        // failed prepare leaves the instance unprepared, so the next block tries again.
        clearOutputs(nullptr, 0, outputs, numOutputs, numFrames);
        midiInCount = 0;
    }
}

}  // namespace kzu
