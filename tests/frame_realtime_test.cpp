// The binding's audio path (event intake, block frame, MIDI flush) neither
// allocates, locks nor makes a system call once the instance is prepared.
// Watched through the real ABI with MIDI flowing both ways and a host time
// answer.
#include <gtest/gtest.h>

#include <string>

#include "allocation_probe.h"
#include "lock_probe.h"
#include "recorder_fixture.h"
#include "without_system_calls.h"

namespace {

using kzutest::Channels;
using kzutest::Recorder;
using kzutest::RecorderSetup;
using kzutest::RecorderTest;

constexpr int kBlocks = 1000;
constexpr int kFrames = 256;
constexpr int kEventsPerBlock = 3;

// A static record, so that answering a time query costs no more than handing out its address. Its
// tempo of 100 is what the first test looks for in the last context.
VstTimeInfo hostTime = [] {
    VstTimeInfo info = {};
    info.tempo = 100.0;
    info.samplePos = 512.0;
    info.flags = kVstTempoValid | kVstTransportPlaying;
    return info;
}();
// Global because the host callback is a plain function. SetUp zeroes it, since it would otherwise
// carry over from one test to the next.
int64_t eventsReceived = 0;

// Answers without allocating, unlike the test host, which keeps copies of
// everything it is sent.
VstIntPtr quietHost(AEffect*, int32_t opcode, int32_t, VstIntPtr, void* ptr, float) {
    if (opcode == audioMasterGetTime) return reinterpret_cast<VstIntPtr>(&hostTime);
    if (opcode == audioMasterProcessEvents) {
        eventsReceived += static_cast<const VstEvents*>(ptr)->numEvents;
        return 1;
    }
    return 0;
}

class FrameRealTime : public RecorderTest {
protected:
    void SetUp() override {
        RecorderTest::SetUp();
        RecorderSetup setup;
        setup.midiInput = true;
        setup.midiOutput = true;
        instance = create(setup);
        ASSERT_NE(instance, nullptr);
        Recorder& r = recorder(*instance);
        // Swapped in before the first block, so that block already counts towards eventsReceived.
        r.hostCallback = &quietHost;
        for (int i = 0; i < kEventsPerBlock; ++i)
            r.midiToSend[i] = kzu::MidiMessage{kEventsPerBlock - i, {0x90, 60, 100}, 3};
        r.midiToSendCount = kEventsPerBlock;
        for (int i = 0; i < kEventsPerBlock; ++i) {
            midi[i] = VstMidiEvent{};
            midi[i].type = kVstMidiType;
            midi[i].byteSize = sizeof(VstMidiEvent);
            midi[i].deltaFrames = 300 - 100 * i;  // out of order, one beyond the block
            midi[i].midiData[0] = static_cast<char>(0x90);
            // The pointers lead into the fixture's own midi array, so the events are filled in
            // once here and block() can send them again without building anything.
            events.events[i] = reinterpret_cast<VstEvent*>(&midi[i]);
        }
        events.numEvents = kEventsPerBlock;
        eventsReceived = 0;
        // Preparation has to be over before a test starts watching. This block's three events
        // count too, hence the 1001 x 3 = 3003 expected after 1000 more.
        block();  // prepares
    }
    // Members are destroyed in reverse order, so left to the destructor the instance would outlive
    // channels, midi and events.
    void TearDown() override { instance.reset(); }

    void block() {
        instance->dispatch(effProcessEvents, 0, 0, reinterpret_cast<VstEvents*>(&events));
        instance->processReplacing(channels.inputs(), channels.outputs(), kFrames);
    }

    std::unique_ptr<kzuhost::Instance> instance;
    Channels channels{2, 2, kFrames};
    VstMidiEvent midi[kEventsPerBlock];
    VstEventsBlock<kEventsPerBlock> events = {};
};

TEST_F(FrameRealTime, BlocksNeitherAllocateNorLock) {
#if !KZU_ALLOCATION_PROBE
    GTEST_SKIP() << "sanitizer build: allocation probe absent";
#else
    allocation_probe::Counting countingAllocations;
    lock_probe::Counting countingLocks;
    for (int i = 0; i < kBlocks; ++i) block();
    // Both counts are read before the first EXPECT, because googletest may itself allocate or
    // lock.
    const int64_t allocations = countingAllocations.allocations();
    const int64_t locks = countingLocks.locks();
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(locks, 0);
    EXPECT_EQ(eventsReceived, (kBlocks + 1) * kEventsPerBlock);
    // All three count, including the one whose offset of 300 lies beyond the 256 frames.
    EXPECT_EQ(recorder(*instance).seenMidiCount, kEventsPerBlock);
    EXPECT_EQ(recorder(*instance).lastContext.tempo, 100.0);
#endif
}

TEST_F(FrameRealTime, BlocksMakeNoSystemCall) {
    if (!kzutest::systemCallFilterAvailable()) GTEST_SKIP() << "no system call filter here";
#if !KZU_ALLOCATION_PROBE
    GTEST_SKIP() << "sanitizer build: its runtime may call the kernel";
#else
    // The outcome comes back as a bool, with no EXPECT inside, since reporting a failure there
    // would itself write.
    const std::string failure = kzutest::runWithoutSystemCalls([this] {
        for (int i = 0; i < kBlocks; ++i) block();
        return eventsReceived == (kBlocks + 1) * kEventsPerBlock;
    });
    EXPECT_EQ(failure, "");
#endif
}

}  // namespace
