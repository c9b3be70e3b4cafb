// The host's configuration of an instance (sample rate, block size,
// switching on) and the prepare it leads to. Control threads set, the audio
// thread takes: every figure is stored before prepared is cleared with
// release, so whoever takes prepared back with acquire reads that figure or
// a newer one, and a change made during a block is prepared for at the next.
#include "plugin.h"
#include "sample_rate_limit.h"

namespace kzu {

static_assert(std::atomic<double>::is_always_lock_free, "sampleRate must be lock-free");
static_assert(std::atomic<int32_t>::is_always_lock_free, "blockSize must be lock-free");

bool Plugin::setSampleRate(double rate) {
    if (!acceptableSampleRate(rate)) return false;
    sampleRate.store(rate, std::memory_order_relaxed);
    prepared.store(false, std::memory_order_release);
    return true;
}

void Plugin::setBlockSize(int32_t frames) {
    blockSize.store(frames, std::memory_order_relaxed);
    prepared.store(false, std::memory_order_release);
}

void Plugin::prepareNow(int32_t framesWithoutBlockSize) {
    if (prepared.exchange(true, std::memory_order_acq_rel)) return;
    const double rate = sampleRate.load(std::memory_order_relaxed);
    const int32_t frames = blockSize.load(std::memory_order_relaxed);
    try {
        prepare(rate, frames >= 1 ? frames : framesWithoutBlockSize);
    } catch (...) {
        // Still unprepared: the next block or switch-on tries again.
        prepared.store(false, std::memory_order_release);
        throw;
    }
    preparedSampleRate = rate;
}

// Some hosts switch on twice without a switch-off: every switch-on resets.
// A host that switches on during a block gets its reset at the next block,
// and the block's MIDI input is left to that block.
void Plugin::resume() {
    const EngineHold hold(engineClaim);
    if (!hold.held()) {
        resetPending.store(true, std::memory_order_release);
        return;
    }
    prepareIfNeeded(0);
    // This reset is the one a state loaded before switching on asked for;
    // another at the first block would snap that block's parameter changes
    // instead of gliding to them.
    resetPending.exchange(false, std::memory_order_acquire);
    reset();
    midiInCount = 0;
}

}  // namespace kzu
