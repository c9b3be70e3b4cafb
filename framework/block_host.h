// What the framework's run of one block asks of the format that calls it:
// the host's time, once per block after prepare and reset, and delivery of
// the MIDI output that process queued. Called on the audio thread: no
// allocation, no lock, no system call.
#pragma once

#include "host_time.h"

namespace kzu {

class BlockHost {
public:
    // Leaves the record as it is when the host tells nothing.
    virtual void readTime(HostTime& time) = 0;
    // Called when process queued MIDI output. A format without MIDI output
    // leaves the queue to the next block, which empties it.
    virtual void sendMidiOutput() {}

protected:
    ~BlockHost() = default;
};

// A format whose host hands the time over with the block (LV2's time:Position).
class GivenTime final : public BlockHost {
public:
    explicit GivenTime(const HostTime& time) : time_(time) {}
    void readTime(HostTime& time) override { time = time_; }

private:
    const HostTime& time_;
};

}  // namespace kzu
