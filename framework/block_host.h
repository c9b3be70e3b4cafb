// What the framework's run of one block asks of the format that calls it:
// the host's time, once per block after prepare and reset, and delivery of
// the MIDI output that process queued. Called on the audio thread: no
// allocation, no lock, no system call.
#pragma once

#include "host_time.h"
#include "process_context.h"

namespace kzu {

class BlockHost {
public:
    // Fills the context's time fields from what the host tells, straight from
    // the format's own record (one copy a block); leaves them at their
    // defaults when the host tells nothing.
    virtual void readTime(ProcessContext& context) = 0;
    // Called when process queued MIDI output. A format without MIDI output
    // leaves the queue to the next block, which empties it.
    virtual void sendMidiOutput() {}

protected:
    ~BlockHost() = default;
};

// What the host did not tell keeps the context's defaults.
inline void takeHostTime(const HostTime& time, ProcessContext& context) {
    if (!time.known) return;
    context.hasTimeInfo = true;
    context.playing = time.playing;
    context.recording = time.recording;
    context.cycleActive = time.cycleActive;
    context.tempoValid = time.tempoKnown;
    context.ppqValid = time.ppqKnown;
    if (time.tempoKnown) context.tempo = time.tempo;
    if (time.ppqKnown) context.ppqPosition = time.ppqPosition;
    if (time.barStartKnown) context.barStartPosition = time.barStartPosition;
    if (time.cycleKnown) {
        context.cycleStartPosition = time.cycleStartPosition;
        context.cycleEndPosition = time.cycleEndPosition;
    }
    if (time.samplePositionKnown) context.samplePosition = time.samplePosition;
    if (time.timeSignatureKnown) {
        context.timeSigNumerator = time.timeSigNumerator;
        context.timeSigDenominator = time.timeSigDenominator;
    }
}

// A format whose host hands the time over with the block (LV2's time:Position).
class GivenTime final : public BlockHost {
public:
    explicit GivenTime(const HostTime& time) : time_(time) {}
    void readTime(ProcessContext& context) override { takeHostTime(time_, context); }

private:
    const HostTime& time_;
};

}  // namespace kzu
