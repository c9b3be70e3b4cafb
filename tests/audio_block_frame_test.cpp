// The frame around process, watched from inside by the recording effect:
// the order of its steps, the context it builds from the host's time answer,
// output clearing, flush-to-zero and the control register, and failures.
#include <gtest/gtest.h>

#include <cfenv>
#include <cstring>
#include <string>

#include "recorder_fixture.h"

namespace {

using kzutest::Channels;
using kzutest::Recorder;
using kzutest::RecorderSetup;
using kzutest::RecorderTest;
using kzutest::Step;

// Each test drives one instance through processReplacing and then reads what its recorder saw: the
// step log, the last context and the state of the outputs at entry. Calls that only make a prepare
// or a reset due, such as setProgram or setSampleRate, show up in the log of the next block that
// runs. A test that needs another setup creates a second instance in place of the first and must
// then fetch r and log the host calls anew.
class AudioBlockFrame : public RecorderTest {
protected:
    void SetUp() override {
        RecorderTest::SetUp();
        instance = create();
        ASSERT_NE(instance, nullptr);
        // r points into the instance and does not own it, so it is valid only until the instance
        // is replaced or reset.
        r = &recorder(*instance);
        logHostCalls(*instance);
    }
    void TearDown() override { instance.reset(); }

    // Allocates at least one frame, so that run(0) and run(-64) still pass real channel pointers
    // and only the frame count can stop the block. The buffers are gone on return: afterwards only
    // the recorder can be checked, not the samples.
    void run(int32_t frames) {
        Channels channels(2, 2, frames > 0 ? frames : 1);
        instance->processReplacing(channels.inputs(), channels.outputs(), frames);
    }
    // Copies just the first stepCount entries, the part of the log in use, so that a test can
    // compare the whole order at once.
    std::vector<Step> steps() const {
        std::vector<Step> s;
        for (int32_t i = 0; i < r->stepCount; ++i) s.push_back(r->steps[i].step);
        return s;
    }

    std::unique_ptr<kzuhost::Instance> instance;
    Recorder* r = nullptr;
};

TEST_F(AudioBlockFrame, RunsItsStepsInOrder) {
    // Rebuilt with MIDI out, so the flush shows in the log.
    RecorderSetup setup;
    setup.midiOutput = true;
    instance = create(setup);
    ASSERT_NE(instance, nullptr);
    // The assignment above destroyed the instance that SetUp made, and its recorder with it; the
    // old r would dangle here.
    r = &recorder(*instance);
    logHostCalls(*instance);
    r->midiToSend[0] = kzu::MidiMessage{5, {0x90, 60, 100}, 3};
    r->midiToSendCount = 1;
    instance->setProgram(1);
    instance->setProgram(0);  // two requests, one reset

    Channels channels(2, 2, 32);
    instance->processReplacing(channels.inputs(), channels.outputs(), 32);
    EXPECT_EQ(steps(), (std::vector<Step>{Step::Prepare, Step::Reset, Step::TimeRequest, Step::Process,
                                          Step::MidiSent}));
    // Prepare gets the announced size of 128 frames, not the 32 of this block, so that an effect
    // can allocate for the longest block it was told of.
    EXPECT_EQ(r->steps[0].sampleRate, 44100.0);
    EXPECT_EQ(r->steps[0].frames, 128);
    EXPECT_TRUE(r->outputSilentAtEntry[0]);
    EXPECT_TRUE(r->outputSilentAtEntry[1]);
    // The outgoing queue is still empty when process starts, so the message flushed afterwards was
    // queued during this block.
    EXPECT_EQ(r->midiOutCountAtEntry, 0);
    EXPECT_EQ(instance->lastTimeRequestFilter(), 0x3e00);

    r->clearSteps();
    instance->processReplacing(channels.inputs(), channels.outputs(), 32);
    // Prepare and reset are each used up by the block that ran them; the time request comes again
    // with the next block.
    EXPECT_EQ(steps(), (std::vector<Step>{Step::TimeRequest, Step::Process, Step::MidiSent}));
}

// A zero length, a negative length and a null output array each end the call before its first
// step. Even the lazy prepare is not used up, and the negative length leaves the block size of 128
// alone.
TEST_F(AudioBlockFrame, DoesNothingForEmptyBlocksOrWithoutOutputs) {
    run(0);
    run(-64);
    Channels channels(2, 2, 16);
    instance->processReplacing(channels.inputs(), nullptr, 16);
    EXPECT_EQ(r->stepCount, 0);
    EXPECT_FALSE(r->prepared);
    EXPECT_EQ(r->blockSize, 128);
}

TEST_F(AudioBlockFrame, PreparesLazilyAndGrowsTheBlockSize) {
    instance->setBlockSize(0);
    run(64);  // a host that gave no block size: the first block's length
    ASSERT_EQ(r->count(Step::Prepare), 1);
    EXPECT_EQ(r->steps[0].frames, 64);
    EXPECT_EQ(r->blockSize, 64);

    instance->setBlockSize(128);
    run(16);
    // With no reset due and no MIDI out, a block that prepares logs Prepare, TimeRequest, Process,
    // which puts its Prepare third from the end whatever earlier blocks logged.
    EXPECT_EQ(r->steps[r->stepCount - 3].step, Step::Prepare);
    EXPECT_EQ(r->steps[r->stepCount - 3].frames, 128);
    r->clearSteps();
    run(512);  // longer than announced: processed without a new prepare
    EXPECT_EQ(r->count(Step::Prepare), 0);
    EXPECT_EQ(r->blockSize, 512);
    run(100);
    EXPECT_EQ(r->blockSize, 512);  // never shrinks
    instance->setSampleRate(48000.0);
    run(100);
    ASSERT_EQ(r->count(Step::Prepare), 1);
    EXPECT_EQ(r->steps[r->stepCount - 3].sampleRate, 48000.0);
    // The rate change alone made this prepare due, yet it also takes the size that the long block
    // left behind: 512, neither the announced 128 nor the current 100.
    EXPECT_EQ(r->steps[r->stepCount - 3].frames, 512);
}

// A host that changes the rate and switches on while a block runs (here from
// inside the block's time request): the block keeps the rate it was prepared
// for and no prepare or reset runs beside it; the next block takes both.
TEST_F(AudioBlockFrame, TakesAConfigurationChangedDuringABlockAtTheNextBlock) {
    run(16);
    // The observer is a plain function with a context pointer and its lambda can capture nothing,
    // so what it needs travels in this struct.
    struct DuringBlock {
        kzuhost::Instance* instance;
        Recorder* r;
        bool done;
    } during{instance.get(), r, false};
    instance->observeHostCalls(
        [](void* context, int32_t opcode) {
            DuringBlock& d = *static_cast<DuringBlock*>(context);
            if (opcode != audioMasterGetTime) return;
            // Noted before the done check, so that the time requests of later blocks are logged
            // too. The single TimeRequest expected per block also shows that this observer stands
            // in for the fixture's own log.
            d.r->note(Step::TimeRequest);
            if (d.done) return;
            // Set before the calls below, so the change happens once; otherwise the third block
            // would change the configuration again in its own time request.
            d.done = true;
            d.instance->setSampleRate(96000.0);
            d.instance->resume();
        },
        &during);
    r->clearSteps();
    run(16);
    EXPECT_EQ(steps(), (std::vector<Step>{Step::TimeRequest, Step::Process}));
    // The new rate arrived before process was called, but the context still carries the old one:
    // an effect prepared for 44100 is not handed a block at 96000.
    EXPECT_EQ(r->lastContext.sampleRate, 44100.0);
    EXPECT_FALSE(r->prepared);
    EXPECT_TRUE(r->resetPending.load());

    r->clearSteps();
    run(16);
    EXPECT_EQ(steps(), (std::vector<Step>{Step::Prepare, Step::Reset, Step::TimeRequest, Step::Process}));
    EXPECT_EQ(r->steps[0].sampleRate, 96000.0);
    EXPECT_EQ(r->lastContext.sampleRate, 96000.0);
}

// A value reaches the context only if the host answered and set the flag that vouches for it.
// Otherwise the context holds a default: tempo 120, signature 4/4, positions 0. The sample
// position has no such flag and is taken from any answer.
TEST_F(AudioBlockFrame, ReadsTheHostsTimeAnswer) {
    struct Case {
        const char* what;
        bool answers;
        int32_t flags;
        bool playing, recording, cycleActive, tempoValid, ppqValid;
        double tempo, ppq, barStart, cycleStart, cycleEnd, samplePosition;
        int32_t numerator, denominator;
    };
    const int32_t all = kVstTransportPlaying | kVstTransportRecording | kVstTransportCycleActive |
                        kVstPpqPosValid | kVstTempoValid | kVstBarsValid | kVstCyclePosValid |
                        kVstTimeSigValid;
    // The host's values: tempo 0 on purpose (passed through unvalidated).
    const Case cases[] = {
        {"no answer", false, 0, false, false, false, false, false, 120, 0, 0, 0, 0, 0, 4, 4},
        {"only playing", true, kVstTransportPlaying, true, false, false, false, false, 120, 0, 0, 0, 0,
         1234.5, 4, 4},
        {"tempo valid", true, kVstTempoValid, false, false, false, true, false, 0, 0, 0, 0, 0, 1234.5, 4, 4},
        {"everything", true, all, true, true, true, true, true, 0, 8.25, 8, 4, 12, 1234.5, 7, 8},
        {"cycle and bars only", true, kVstCyclePosValid | kVstBarsValid, false, false, false, false, false,
         120, 0, 8, 4, 12, 1234.5, 4, 4},
        {"recording, cycling, signature", true,
         kVstTransportRecording | kVstTransportCycleActive | kVstTimeSigValid, false, true, true, false,
         false, 120, 0, 0, 0, 0, 1234.5, 7, 8},
    };
    for (const Case& c : cases) {
        if (c.answers) {
            // The fields are the same in each answered case and only the flags differ, so a value
            // read without its flag stands out: a ppqPosition of 8.25 where 0 is expected, for
            // instance.
            VstTimeInfo info = {};
            info.samplePos = 1234.5;
            info.sampleRate = 96000.0;
            info.ppqPos = 8.25;
            info.tempo = 0.0;
            info.barStartPos = 8.0;
            info.cycleStartPos = 4.0;
            info.cycleEndPos = 12.0;
            info.timeSigNumerator = 7;
            info.timeSigDenominator = 8;
            info.flags = c.flags;
            instance->setTimeInfo(info);
        } else {
            instance->clearTimeInfo();
        }
        run(8);
        // The buffers of run are already freed, so the pointers in this context must not be
        // followed; only its plain values are compared.
        const kzu::ProcessContext& x = r->lastContext;
        EXPECT_EQ(x.hasTimeInfo, c.answers) << c.what;
        EXPECT_EQ(x.playing, c.playing) << c.what;
        EXPECT_EQ(x.recording, c.recording) << c.what;
        EXPECT_EQ(x.cycleActive, c.cycleActive) << c.what;
        EXPECT_EQ(x.tempoValid, c.tempoValid) << c.what;
        EXPECT_EQ(x.ppqValid, c.ppqValid) << c.what;
        EXPECT_EQ(x.tempo, c.tempo) << c.what;
        EXPECT_EQ(x.ppqPosition, c.ppq) << c.what;
        EXPECT_EQ(x.barStartPosition, c.barStart) << c.what;
        EXPECT_EQ(x.cycleStartPosition, c.cycleStart) << c.what;
        EXPECT_EQ(x.cycleEndPosition, c.cycleEnd) << c.what;
        EXPECT_EQ(x.samplePosition, c.samplePosition) << c.what;
        EXPECT_EQ(x.timeSigNumerator, c.numerator) << c.what;
        EXPECT_EQ(x.timeSigDenominator, c.denominator) << c.what;
        EXPECT_EQ(x.sampleRate, 44100.0) << c.what;  // the instance's rate, not the host's
    }
}

TEST_F(AudioBlockFrame, HandsTheHostsBuffersAndItsOwnCountsToProcess) {
    RecorderSetup setup;
    // Unequal counts, so that swapped inputs and outputs would show.
    setup.numInputs = 3;
    setup.numOutputs = 1;
    instance = create(setup);
    ASSERT_NE(instance, nullptr);
    r = &recorder(*instance);
    Channels channels(3, 1, 24);
    instance->processReplacing(channels.inputs(), channels.outputs(), 24);
    const kzu::ProcessContext& x = r->lastContext;
    // Compares the arrays themselves, not their contents: the host's pointer arrays are passed on,
    // not copied.
    EXPECT_EQ(x.inputs, channels.inputs());
    EXPECT_EQ(x.outputs, channels.outputs());
    EXPECT_EQ(x.numInputs, 3);
    EXPECT_EQ(x.numOutputs, 1);
    EXPECT_EQ(x.numFrames, 24);
    EXPECT_EQ(x.midiEvents, r->midiIn);  // never null, also with no events
    EXPECT_EQ(x.numMidiEvents, 0);
}

TEST_F(AudioBlockFrame, ClearsOutputsThatAreNotInputs) {
    // In place on channel 0, a separate buffer on channel 1.
    Channels channels(2, 2, 16);
    // Only the pointer is redirected. Clearing this output would wipe the input before process
    // could read it, so it has to keep the 0.25 that the first input begins with.
    channels.out[0] = channels.in[0];
    instance->processReplacing(channels.inputs(), channels.outputs(), 16);
    EXPECT_FALSE(r->outputSilentAtEntry[0]);
    EXPECT_EQ(r->outputFirstAtEntry[0], 0.25f);
    EXPECT_TRUE(r->outputSilentAtEntry[1]);
    EXPECT_TRUE(channels.outputIs(1, 0.0f));

    // An output aliasing the second input is kept as well.
    Channels crossed(2, 2, 16);
    crossed.out[0] = crossed.in[1];
    instance->processReplacing(crossed.inputs(), crossed.outputs(), 16);
    // 1.25 is the first sample of input 1, seen through output 0. A check of each output against
    // the input of the same number alone would have cleared it.
    EXPECT_EQ(r->outputFirstAtEntry[0], 1.25f);
    EXPECT_TRUE(crossed.outputIs(1, 0.0f));

    // No inputs at all: every output is silenced; a missing channel is skipped.
    Channels noInputs(0, 2, 16);
    noInputs.out[0] = nullptr;
    instance->processReplacing(nullptr, noInputs.outputs(), 16);
    EXPECT_EQ(r->lastContext.inputs, nullptr);
    EXPECT_TRUE(r->outputSilentAtEntry[1]);
    EXPECT_TRUE(noInputs.outputIs(1, 0.0f));
    EXPECT_EQ(noInputs.outputStorage[0][0], 7.0f);  // its storage was not reached
}

// An effect that declares it writes all its outputs is spared the clearing, so what the buffers
// held before is still there when process starts.
TEST_F(AudioBlockFrame, LeavesOutputsToAnEffectThatWritesThemAll) {
    r->writesEveryOutput = true;
    Channels channels(2, 2, 16);
    instance->processReplacing(channels.inputs(), channels.outputs(), 16);
    EXPECT_FALSE(r->outputSilentAtEntry[0]);
    EXPECT_FALSE(r->outputSilentAtEntry[1]);
}

TEST_F(AudioBlockFrame, RunsProcessWithFlushToZeroAndRestoresTheRegister) {
    // A non-default rounding mode shows that only the flush bits change.
    const int rounding = std::fegetround();
    ASSERT_EQ(std::fesetround(FE_TOWARDZERO), 0);
    const kzu::ControlRegister before = kzu::readControlRegister();
    run(8);
    // Read before the rounding mode is put back, since that mode lives in the same register and
    // would make the comparison below fail.
    const kzu::ControlRegister after = kzu::readControlRegister();
    std::fesetround(rounding);

    // An exact match, not a test of the flush bits alone: the rounding bits set above must survive
    // into process.
    EXPECT_EQ(r->registerInProcess, before | kzu::kFlushToZeroBits);
    EXPECT_EQ(after, before);
    EXPECT_EQ(r->denormalResult, 0.0f);
    EXPECT_EQ(r->denormalOperand, 0.0f);

    // Outside the block, denormals are computed in full.
    volatile float tiny = 1e-30f;
    volatile float small = 1e-10f;
    EXPECT_GT(tiny * small, 0.0f);
}

// The saved value has to be written back. Toggling the flush bits a second time would leave them
// on after a process that had already switched them off.
TEST_F(AudioBlockFrame, RestoresTheRegisterWhateverProcessDidToIt) {
    r->flipInProcess = kzu::kFlushToZeroBits;  // process switches flushing off again
    const kzu::ControlRegister before = kzu::readControlRegister();
    run(8);
    EXPECT_EQ(kzu::readControlRegister(), before);
    // The exit by exception has to restore the register as well.
    r->throwInProcess = true;
    run(8);
    EXPECT_EQ(kzu::readControlRegister(), before);
}

// The register and its flush bits as each build must have them.
TEST_F(AudioBlockFrame, UsesTheFlushBitsOfTheTargetProcessor) {
    const std::string arch = KZU_TARGET_ARCH;
    // Stays 0 for an architecture not listed below, which the assertion then reports instead of
    // letting the mask checks pass on nothing.
    kzu::ControlRegister expected = 0;
    if (arch == "x86_64") expected = (1u << 15) | (1u << 6);        // MXCSR FTZ and DAZ
    if (arch == "aarch64" || arch == "armhf") expected = 1u << 24;  // FPCR / FPSCR FZ
    ASSERT_NE(expected, 0u) << "unknown target " << arch;
    EXPECT_EQ(kzu::kFlushToZeroBits, expected);
    EXPECT_EQ(kzu::readControlRegister() & expected, 0u) << "flushing already on outside a block";
    run(8);
    EXPECT_EQ(r->registerInProcess & expected, expected);
    EXPECT_EQ(sizeof(kzu::ControlRegister), arch == "aarch64" ? 8u : 4u);
}

TEST_F(AudioBlockFrame, AFailedPrepareSilencesTheBlockAndTriesAgainNextTime) {
    r->throwInPrepare = true;
    // Process would write 0.5 if it ran, so the zeros below also show that it was skipped.
    r->writeOutputs = true;
    r->midiInCount = 2;  // events queued for this block go with it
    const kzu::ControlRegister before = kzu::readControlRegister();
    Channels channels(2, 2, 16);
    channels.out[0] = channels.in[0];  // even an in-place channel is silenced
    instance->processReplacing(channels.inputs(), channels.outputs(), 16);
    EXPECT_EQ(kzu::readControlRegister(), before);
    EXPECT_FALSE(r->prepared);
    EXPECT_EQ(r->count(Step::Process), 0);
    // Unlike the clearing at entry, which spares an output that is also an input, silencing after
    // a failure covers it too: passing the dry input through would not be silence.
    EXPECT_TRUE(channels.outputIs(0, 0.0f));
    EXPECT_TRUE(channels.outputIs(1, 0.0f));
    EXPECT_EQ(r->midiInCount, 0);

    r->throwInPrepare = false;
    run(16);
    EXPECT_TRUE(r->prepared);
    // The count includes the attempt that threw. It left prepared false, and that is what makes
    // the next block try again.
    EXPECT_EQ(r->count(Step::Prepare), 2);
    EXPECT_EQ(r->count(Step::Process), 1);
}

TEST_F(AudioBlockFrame, AFailingResetOrProcessSilencesTheBlock) {
    struct Case {
        const char* what;
        // A pointer to the recorder's switch, so that one loop body can turn either fault on and
        // off.
        bool Recorder::*fault;
    };
    const Case cases[] = {{"reset", &Recorder::throwInReset}, {"process", &Recorder::throwInProcess}};
    for (const Case& c : cases) {
        r->writeOutputs = true;
        r->*c.fault = true;
        instance->setProgram(1);  // makes a reset due
        Channels channels(2, 2, 16);
        instance->processReplacing(channels.inputs(), channels.outputs(), 16);
        EXPECT_TRUE(channels.outputIs(0, 0.0f)) << c.what;
        EXPECT_TRUE(channels.outputIs(1, 0.0f)) << c.what;
        // Both cases share one instance, so the fault must be off before the next block, which
        // shows that the effect recovers without being created anew.
        r->*c.fault = false;
        instance->processReplacing(channels.inputs(), channels.outputs(), 16);
        EXPECT_TRUE(channels.outputIs(0, 0.5f)) << c.what;
    }
}

TEST_F(AudioBlockFrame, LeavesTheOutputsSilentWhenProcessWritesNothing) {
    // 333 frames is more than the announced 128 and no multiple of a usual vector width, so
    // clearing that stopped at either would leave old samples at the end.
    Channels channels(2, 2, 333);
    instance->processReplacing(channels.inputs(), channels.outputs(), 333);
    EXPECT_TRUE(channels.outputIs(0, 0.0f));
    EXPECT_TRUE(channels.outputIs(1, 0.0f));
}

}  // namespace
