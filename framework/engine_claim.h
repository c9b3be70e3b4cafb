// Who may run the effect's own operations right now: the audio thread for a
// block or an event intake, or a control thread switching the instance on.
// Hosts switch on only while no block runs; one that does not must not tear
// the effect apart. Nobody waits: whoever finds the claim taken does without
// (a block is silence, a switch-on leaves its reset to the next block).
#pragma once

#include <atomic>

namespace kzu {

class EngineClaim {
public:
    // True when the caller now holds the claim; acquire, so it sees all that
    // the last holder did.
    bool tryTake() { return !taken_.exchange(true, std::memory_order_acquire); }
    void give() { taken_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> taken_{false};
};

// Takes the claim for one scope when it is free, and gives it back at the
// end of the scope, also when an exception leaves it.
class EngineHold {
public:
    explicit EngineHold(EngineClaim& claim) : claim_(claim), held_(claim.tryTake()) {}
    ~EngineHold() {
        if (held_) claim_.give();
    }
    EngineHold(const EngineHold&) = delete;
    EngineHold& operator=(const EngineHold&) = delete;
    bool held() const { return held_; }

private:
    EngineClaim& claim_;
    const bool held_;
};

}  // namespace kzu
