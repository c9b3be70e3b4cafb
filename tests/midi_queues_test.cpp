// MIDI through the real ABI: events delivered with effProcessEvents as the
// recording effect's process sees them, and MIDI written by process as the
// host receives it.
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <vector>

#include "recorder_fixture.h"

namespace {

using kzutest::Channels;
using kzutest::Recorder;
using kzutest::RecorderSetup;
using kzutest::RecorderTest;

// A host's event block, longer than the declared two pointers as hosts make them.
class HostEvents {
public:
    static constexpr int kCapacity = 2048;

    void note(int32_t deltaFrames, uint8_t status, uint8_t data1 = 60, uint8_t data2 = 100) {
        auto event = std::make_unique<VstMidiEvent>();
        event->type = kVstMidiType;
        event->byteSize = sizeof(VstMidiEvent);
        event->deltaFrames = deltaFrames;
        event->midiData[0] = static_cast<char>(status);
        event->midiData[1] = static_cast<char>(data1);
        event->midiData[2] = static_cast<char>(data2);
        add(reinterpret_cast<VstEvent*>(event.get()));
        storage_.push_back(std::move(event));
    }
    void sysEx() {
        auto event = std::make_unique<VstMidiEvent>();
        event->type = kVstSysExType;
        event->byteSize = sizeof(VstMidiEvent);
        add(reinterpret_cast<VstEvent*>(event.get()));
        storage_.push_back(std::move(event));
    }
    void missing() { add(nullptr); }

    VstEvents* events() { return reinterpret_cast<VstEvents*>(block_.get()); }

private:
    void add(VstEvent* event) {
        ASSERT_LT(block_->numEvents, kCapacity);
        block_->events[block_->numEvents++] = event;
    }
    std::unique_ptr<VstEventsBlock<kCapacity>> block_ = std::make_unique<VstEventsBlock<kCapacity>>();
    std::vector<std::unique_ptr<VstMidiEvent>> storage_;
};

class MidiQueues : public RecorderTest {
protected:
    void SetUp() override {
        RecorderTest::SetUp();
        use(RecorderSetup());
    }
    void TearDown() override { instance.reset(); }

    void use(const RecorderSetup& setup) {
        instance = create(setup);
        ASSERT_NE(instance, nullptr);
        r = &recorder(*instance);
    }
    VstIntPtr deliver(HostEvents& events) {
        return instance->dispatch(effProcessEvents, 0, 0, events.events());
    }
    void run(int32_t frames) {
        Channels channels(2, 2, frames > 0 ? frames : 1);
        instance->processReplacing(channels.inputs(), channels.outputs(), frames);
    }

    std::unique_ptr<kzuhost::Instance> instance;
    Recorder* r = nullptr;
};

TEST_F(MidiQueues, ProcessSeesEventsSortedStablyAndClampedIntoTheBlock) {
    HostEvents events;
    events.note(7, 0x90, 1);    // a
    events.note(3, 0x90, 2);    // b
    events.note(3, 0x80, 3);    // c, same offset as b: stays after it
    events.note(100, 0x90, 4);  // beyond the block
    events.note(-5, 0x90, 5);   // before it
    events.note(32, 0xB0, 6);   // just past the end: sorted before 100, then both clamped
    EXPECT_EQ(deliver(events), 1);
    run(32);
    const struct {
        int32_t offset;
        uint8_t status, data1;
    } expected[] = {{0, 0x90, 5}, {3, 0x90, 2}, {3, 0x80, 3}, {7, 0x90, 1}, {31, 0xB0, 6}, {31, 0x90, 4}};
    ASSERT_EQ(r->seenMidiCount, 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(r->seenMidi[i].sampleOffset, expected[i].offset) << i;
        EXPECT_EQ(r->seenMidi[i].data[0], expected[i].status) << i;
        EXPECT_EQ(r->seenMidi[i].data[1], expected[i].data1) << i;
        EXPECT_EQ(r->seenMidi[i].data[2], 100) << i;
    }
    run(32);  // consumed by the block, whether process read them or not
    EXPECT_EQ(r->seenMidiCount, 0);
}

TEST_F(MidiQueues, SizesMessagesByTheirStatusByte) {
    const struct {
        uint8_t status, size;
    } cases[] = {
        {0x90, 3}, {0x80, 3}, {0xA0, 3}, {0xB0, 3}, {0xC5, 2}, {0xD0, 2}, {0xDF, 2},
        {0xE3, 3}, {0xF0, 1}, {0xF1, 2}, {0xF2, 3}, {0xF3, 2}, {0xF4, 1}, {0xF6, 1},
        {0xF8, 1}, {0xFF, 1}, {0x40, 3}, {0x00, 3}, {0xBF, 3}, {0xC0, 2}, {0xEF, 3},
    };
    HostEvents events;
    for (const auto& c : cases) events.note(0, c.status);
    deliver(events);
    run(8);
    ASSERT_EQ(r->seenMidiCount, static_cast<int32_t>(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(r->seenMidi[i].data[0], cases[i].status);
        EXPECT_EQ(r->seenMidi[i].size, cases[i].size) << std::hex << int(cases[i].status);
    }
}

TEST_F(MidiQueues, QueuesOnlyMidiEvents) {
    HostEvents events;
    events.note(1, 0x90, 1);
    events.sysEx();
    events.missing();
    events.note(2, 0x90, 2);
    EXPECT_EQ(deliver(events), 1);
    EXPECT_EQ(instance->dispatch(effProcessEvents, 0, 0, nullptr), 1);
    HostEvents none;
    EXPECT_EQ(deliver(none), 1);
    run(8);
    ASSERT_EQ(r->seenMidiCount, 2);
    EXPECT_EQ(r->seenMidi[0].data[1], 1);
    EXPECT_EQ(r->seenMidi[1].data[1], 2);
}

TEST_F(MidiQueues, HoldsAtMost1024EventsAndDropsTheRest) {
    HostEvents many;
    for (int i = 0; i < 1030; ++i) many.note(0, 0x90, static_cast<uint8_t>(i % 128));
    EXPECT_EQ(deliver(many), 1);
    run(8);
    EXPECT_EQ(r->seenMidiCount, 1024);
    EXPECT_EQ(r->seenMidi[1023].data[1], 1023 % 128);

    // Calls before one block accumulate: all of the first, the first 424 of the second.
    HostEvents first;
    HostEvents second;
    for (int i = 0; i < 600; ++i) first.note(0, 0x90, 1);
    for (int i = 0; i < 600; ++i) second.note(0, 0x80, static_cast<uint8_t>(i < 424 ? 2 : 3));
    deliver(first);
    EXPECT_EQ(deliver(second), 1);
    run(8);
    ASSERT_EQ(r->seenMidiCount, 1024);
    EXPECT_EQ(r->seenMidi[599].data[1], 1);
    EXPECT_EQ(r->seenMidi[600].data[1], 2);
    EXPECT_EQ(r->seenMidi[1023].data[1], 2);
}

TEST_F(MidiQueues, AnEmptyBlockKeepsTheQueueAndSwitchingOnEmptiesIt) {
    HostEvents events;
    events.note(0, 0x90);
    deliver(events);
    run(0);
    instance->suspend();
    run(16);
    EXPECT_EQ(r->seenMidiCount, 1);

    deliver(events);
    instance->resume();
    run(16);
    EXPECT_EQ(r->seenMidiCount, 0);
}

TEST_F(MidiQueues, SendsWhatProcessWroteToTheHostAfterTheBlock) {
    RecorderSetup setup;
    setup.midiOutput = true;
    use(setup);
    r->midiToSend[0] = kzu::MidiMessage{100, {0x90, 64, 90}, 3};  // not clamped on the way out
    r->midiToSend[1] = kzu::MidiMessage{-2, {0xC1, 5, 0}, 2};
    r->midiToSendCount = 2;
    run(32);
    ASSERT_EQ(instance->sentEvents().size(), 1u);
    const kzuhost::SentEvents& sent = instance->sentEvents()[0];
    EXPECT_EQ(sent.numEvents, 2);
    ASSERT_EQ(sent.midi.size(), 2u);
    const struct {
        int32_t deltaFrames;
        uint8_t data[3];
    } expected[] = {{100, {0x90, 64, 90}}, {-2, {0xC1, 5, 0}}};
    for (int i = 0; i < 2; ++i) {
        const VstMidiEvent& e = sent.midi[static_cast<size_t>(i)];
        EXPECT_EQ(e.type, kVstMidiType);
        EXPECT_EQ(e.byteSize, 32);
        EXPECT_EQ(e.deltaFrames, expected[i].deltaFrames);
        EXPECT_EQ(e.flags, 0);
        EXPECT_EQ(e.noteLength, 0);
        EXPECT_EQ(e.noteOffset, 0);
        for (int b = 0; b < 3; ++b) EXPECT_EQ(static_cast<uint8_t>(e.midiData[b]), expected[i].data[b]);
        EXPECT_EQ(e.midiData[3], 0);
        EXPECT_EQ(e.detune, 0);
        EXPECT_EQ(e.noteOffVelocity, 0);
        EXPECT_EQ(e.reserved1, 0);
        EXPECT_EQ(e.reserved2, 0);
    }
    EXPECT_EQ(r->midiOutCount, 0);

    r->midiToSendCount = 0;
    run(32);  // nothing written, nothing sent
    EXPECT_EQ(instance->sentEvents().size(), 1u);
}

TEST_F(MidiQueues, SendsNothingWithoutMidiOutput) {
    r->midiToSend[0] = kzu::MidiMessage{0, {0x90, 64, 90}, 3};
    r->midiToSendCount = 1;
    run(32);
    EXPECT_TRUE(instance->sentEvents().empty());
    EXPECT_EQ(r->midiOutCount, 1);  // left for the next block to drop
    r->midiToSendCount = 0;
    run(32);
    EXPECT_EQ(r->midiOutCountAtEntry, 0);
}

TEST_F(MidiQueues, SendsAtMostAFullQueue) {
    RecorderSetup setup;
    setup.midiOutput = true;
    use(setup);
    for (int i = 0; i < kzu::kMidiQueueCapacity; ++i) r->midiToSend[i] = kzu::MidiMessage{i, {0xF8, 0, 0}, 1};
    r->midiToSendCount = kzu::kMidiQueueCapacity;
    run(64);
    ASSERT_EQ(instance->sentEvents().size(), 1u);
    EXPECT_EQ(instance->sentEvents()[0].numEvents, 1024);
    EXPECT_EQ(instance->sentEvents()[0].midi[1023].deltaFrames, 1023);

    // A count that process set past the arrays sends the full queue, not beyond it.
    r->forceOutputCount = 5000;
    run(64);
    ASSERT_EQ(instance->sentEvents().size(), 2u);
    EXPECT_EQ(instance->sentEvents()[1].numEvents, 1024);
    r->forceOutputCount = -1;
    run(64);
    EXPECT_EQ(instance->sentEvents().size(), 2u);
}

TEST_F(MidiQueues, SendsNothingWithoutAHost) {
    shared->setup.midiOutput = true;
    AEffect* effect = library->entry()(nullptr);
    shared->setup = RecorderSetup();
    ASSERT_NE(effect, nullptr);
    Recorder& lonely = *static_cast<Recorder*>(static_cast<kzu::Plugin*>(effect->object));
    lonely.midiToSend[0] = kzu::MidiMessage{0, {0x90, 64, 90}, 3};
    lonely.midiToSendCount = 1;
    Channels channels(2, 2, 16);
    effect->processReplacing(effect, channels.inputs(), channels.outputs(), 16);
    EXPECT_EQ(lonely.midiOutCount, 1);
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
}

}  // namespace
