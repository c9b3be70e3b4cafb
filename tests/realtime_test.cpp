// The audio path of every build, held to the real-time rules: once switched
// on, a thousand blocks allocate nothing, take no lock and make no system
// call. One suite over four paths: the VST 2 frame with MIDI flowing both
// ways and a host time answer (the recording effect), the echo through
// VST 2 while parameters, tempo, programs and block sizes change between
// blocks and the input turns bad, the LV2 run with the host's time arriving
// and the controls moving, and the VST 3 process with the controls, the
// program change and bypass moving in its queues, the tempo in its context
// and a program's values reported back. Only a rate change while switched on makes a block allocate.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "allocation_probe.h"
#include "echo_rig.h"
#include "lock_probe.h"
#include "lv2_render_rig.h"
#include "recorder_fixture.h"
#include "vst3_render_rig.h"
#include "vst_host.h"
#include "without_system_calls.h"

namespace {

using echotest::Settings;
using echotest::Stereo;

constexpr int kBlocks = 1000;

// One audio path: its blocks are watched, what a host does between them is not.
class AudioPath {
public:
    virtual ~AudioPath() = default;
    // Builds and switches on the instance and runs a first block; "" or what failed.
    virtual std::string start() = 0;
    // What a host's other threads and its automation do before block i.
    virtual void between(int) {}
    virtual void block(int i) = 0;
    // What the path must have done by the end of the run.
    virtual void expectDone() const {}
    // A cheap sign, inside the filtered run, that the blocks did their work.
    virtual bool worked() const { return true; }
};

// The VST 2 frame around the recording effect, with MIDI in and out.
constexpr int32_t kFrameFrames = 256;
constexpr int kEventsPerBlock = 3;

VstTimeInfo frameHostTime = [] {
    VstTimeInfo info = {};
    info.tempo = 100.0;
    info.samplePos = 512.0;
    info.flags = kVstTempoValid | kVstTransportPlaying;
    return info;
}();
int64_t eventsReceived = 0;

// Answers without allocating, unlike the test host, which keeps copies of
// everything it is sent.
VstIntPtr quietHost(AEffect*, int32_t opcode, int32_t, VstIntPtr, void* ptr, float) {
    if (opcode == audioMasterGetTime) return reinterpret_cast<VstIntPtr>(&frameHostTime);
    if (opcode == audioMasterProcessEvents) {
        eventsReceived += static_cast<const VstEvents*>(ptr)->numEvents;
        return 1;
    }
    return 0;
}

class FramePath final : public AudioPath {
public:
    ~FramePath() override {
        instance_.reset();
        library_.reset();
    }
    std::string start() override {
        std::string error;
        library_ = kzuhost::Library::open(KZU_TEST_PLUGIN, error);
        if (!library_) return error;
        auto entry =
            reinterpret_cast<kzutest::RecorderSharedEntry>(library_->symbol(kzutest::kRecorderSharedSymbol));
        if (entry == nullptr) return "no recorder in the test plug-in";
        kzutest::RecorderShared& shared = *entry();
        shared.setup = kzutest::RecorderSetup();
        shared.setup.midiInput = true;
        shared.setup.midiOutput = true;
        instance_ = kzuhost::Instance::create(*library_, error);
        shared.setup = kzutest::RecorderSetup();
        if (!instance_) return error;
        recorder_ = static_cast<kzutest::Recorder*>(static_cast<kzu::Plugin*>(instance_->effect()->object));
        recorder_->hostCallback = &quietHost;
        for (int i = 0; i < kEventsPerBlock; ++i)
            recorder_->midiToSend[i] = kzu::MidiMessage{kEventsPerBlock - i, {0x90, 60, 100}, 3};
        recorder_->midiToSendCount = kEventsPerBlock;
        for (int i = 0; i < kEventsPerBlock; ++i) {
            midi_[i] = VstMidiEvent{};
            midi_[i].type = kVstMidiType;
            midi_[i].byteSize = sizeof(VstMidiEvent);
            midi_[i].deltaFrames = 300 - 100 * i;  // out of order, one beyond the block
            midi_[i].midiData[0] = static_cast<char>(0x90);
            events_.events[i] = reinterpret_cast<VstEvent*>(&midi_[i]);
        }
        events_.numEvents = kEventsPerBlock;
        eventsReceived = 0;
        block(0);  // prepares
        return "";
    }
    void block(int) override {
        instance_->dispatch(effProcessEvents, 0, 0, reinterpret_cast<VstEvents*>(&events_));
        instance_->processReplacing(channels_.inputs(), channels_.outputs(), kFrameFrames);
    }
    void expectDone() const override {
        EXPECT_EQ(eventsReceived, (kBlocks + 1) * kEventsPerBlock);
        EXPECT_EQ(recorder_->seenMidiCount, kEventsPerBlock);
        EXPECT_EQ(recorder_->lastContext.tempo, 100.0);
    }
    bool worked() const override { return eventsReceived == (kBlocks + 1) * kEventsPerBlock; }

private:
    std::unique_ptr<kzuhost::Library> library_;
    std::unique_ptr<kzuhost::Instance> instance_;
    kzutest::Recorder* recorder_ = nullptr;
    kzutest::Channels channels_{2, 2, kFrameFrames};
    VstMidiEvent midi_[kEventsPerBlock];
    VstEventsBlock<kEventsPerBlock> events_ = {};
};

// The echo through VST 2, everything running: lo-fi, wobble, ducking and the
// loop at its hottest.
constexpr int32_t kLargestEchoBlock = 512;
Settings everythingOn() { return Settings{6.0f, 1.0f, 110.0f, 70.0f, 100.0f, 100.0f, 100.0f}; }

class EchoPath final : public AudioPath {
public:
    std::string start() override {
        echo_.host().setTempo(100.0);
        block(-1);
        in_.left[100] = std::numeric_limits<float>::quiet_NaN();
        in_.right[200] = std::numeric_limits<float>::infinity();
        return "";
    }
    void between(int i) override {
        switch (i % 100) {
            case 10: echo_.set(echotest::kTime, static_cast<float>(i / 100 % 9)); break;
            case 20: echo_.set(echotest::kAge, i % 200 == 20 ? 30.0f : 100.0f); break;
            case 30: echo_.host().setTempo(60.0 + i / 10); break;
            case 40: echo_.host().clearTimeInfo(); break;
            case 50: echo_.host().setProgram(i / 100 % echo_.host().effect()->numPrograms); break;
            case 60: echo_.set(everythingOn()); break;
            default: break;
        }
    }
    void block(int i) override {
        static const int32_t sizes[] = {256, 333, 1, 64, 512, 7};
        float* inputs[2] = {in_.left.data(), in_.right.data()};
        float* outputs[2] = {out_.left.data(), out_.right.data()};
        echo_.host().processReplacing(inputs, outputs, i < 0 ? kLargestEchoBlock : sizes[i % 6]);
    }
    bool worked() const override { return std::isfinite(out_.left[0]); }
    kzuhost::Instance& host() { return echo_.host(); }

private:
    echotest::Echo echo_{48000.0, everythingOn(), kLargestEchoBlock};
    Stereo in_ = echotest::noise(kLargestEchoBlock, 1.0f, 17);
    Stereo out_{kLargestEchoBlock};
};

// The LV2 run: every block sends a tempo and moves a control, so the paths
// that read the atoms and write the cells run each time.
constexpr uint32_t kLv2Frames = 256;

class Lv2Path final : public AudioPath {
public:
    std::string start() override {
        instance_ = lv2host::Instance::create(lv2test::library(), 48000.0, lv2test::layout());
        if (!instance_) return "the LV2 plug-in made no instance";
        for (int32_t c = 0; c < instance_->layout().inputs; ++c)
            for (uint32_t i = 0; i < kLv2Frames; ++i) instance_->audio(c)[i] = (i % 50 < 25) ? 0.5f : -0.5f;
        instance_->activate();
        block(-1);  // the first block after activate resets
        return "";
    }
    void block(int i) override {
        const int n = i + 1;
        instance_->clearTime();
        instance_->sendTempo(n % 2 == 0 ? 100.0f : 130.0f);
        instance_->control(n % echotest::kParameterCount) = static_cast<float>(n % 5);
        instance_->run(kLv2Frames);
    }

private:
    std::unique_ptr<lv2host::Instance> instance_;
};

// The VST 3 process: every block brings points in several queues (one
// control always, now and then a program change or bypass) and a context
// whose tempo moves; the host's queues are fixed arrays.
constexpr int32_t kVst3Frames = 256;

class Vst3Path final : public AudioPath {
public:
    std::string start() override {
        std::string error;
        instance_ = vst3host::Instance::create(vst3test::module(), error);
        if (!instance_) return error;
        ids_ = vst3test::parameterIds(*instance_->controller());
        if (ids_.controls.size() != static_cast<size_t>(echotest::kParameterCount)) return "controls missing";
        error = instance_->start(vst3host::HostSetup{48000.0, kVst3Frames});
        if (!error.empty()) return error + " refused";
        for (const vst3host::ParamID id : ids_.controls) instance_->changes().add(id, 1.0);
        block(-1);  // the first block after switching on resets
        return "";
    }
    void block(int i) override {
        const int n = i + 1;
        vst3host::ParameterChanges& changes = instance_->changes();
        const vst3host::ParamID moved = ids_.controls[static_cast<size_t>(n % echotest::kParameterCount)];
        changes.add(moved, 0.1 * (n % 7), 0);
        changes.add(moved, 0.1 * (n % 5), kVst3Frames / 2);
        if (n % 50 == 25) changes.add(ids_.program, static_cast<double>(n / 50 % 5) / 4.0, 3);
        if (n % 100 == 70) changes.add(ids_.bypass, 1.0);
        if (n % 100 == 75) changes.add(ids_.bypass, 0.0);
        instance_->setTempo(n % 2 == 0 ? 100.0 : 130.0 + n % 10);
        float* inputs[2] = {in_.left.data(), in_.right.data()};
        float* outputs[2] = {out_.left.data(), out_.right.data()};
        result_ = instance_->process(inputs, outputs, kVst3Frames);
    }
    bool worked() const override { return result_ == vst3host::kResultOk && std::isfinite(out_.left[0]); }

private:
    std::unique_ptr<vst3host::Instance> instance_;
    vst3test::ParameterIds ids_;
    Stereo in_ = echotest::noise(kVst3Frames, 0.5f, 23);
    Stereo out_{kVst3Frames};
    vst3host::tresult result_ = vst3host::kResultOk;
};

struct PathCase {
    const char* name;
    std::function<std::unique_ptr<AudioPath>()> make;
};

class RealTime : public ::testing::TestWithParam<PathCase> {
protected:
    void SetUp() override {
        path = GetParam().make();
        ASSERT_EQ(path->start(), "");
    }
    void TearDown() override { path.reset(); }
    std::unique_ptr<AudioPath> path;
};

TEST_P(RealTime, BlocksNeitherAllocateNorLock) {
#if !KZU_ALLOCATION_PROBE
    GTEST_SKIP() << "sanitizer build: allocation probe absent";
#else
    int64_t allocations = 0;
    int64_t locks = 0;
    for (int i = 0; i < kBlocks; ++i) {
        path->between(i);
        allocation_probe::Counting countingAllocations;
        lock_probe::Counting countingLocks;
        path->block(i);
        allocations += countingAllocations.allocations();
        locks += countingLocks.locks();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(locks, 0);
    path->expectDone();
#endif
}

TEST_P(RealTime, BlocksMakeNoSystemCall) {
    if (!kzutest::systemCallFilterAvailable()) GTEST_SKIP() << "no system call filter here";
#if !KZU_ALLOCATION_PROBE
    GTEST_SKIP() << "sanitizer build: its runtime may call the kernel";
#else
    AudioPath& audio = *path;
    const std::string failure = kzutest::runWithoutSystemCalls([&audio] {
        for (int i = 0; i < kBlocks; ++i) {
            audio.between(i);
            audio.block(i);
        }
        return audio.worked();
    });
    EXPECT_EQ(failure, "");
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Paths, RealTime,
    ::testing::Values(PathCase{"vst2_frame", [] { return std::unique_ptr<AudioPath>(new FramePath); }},
                      PathCase{"vst2_echo", [] { return std::unique_ptr<AudioPath>(new EchoPath); }},
                      PathCase{"lv2_echo", [] { return std::unique_ptr<AudioPath>(new Lv2Path); }},
                      PathCase{"vst3_echo", [] { return std::unique_ptr<AudioPath>(new Vst3Path); }}),
    [](const ::testing::TestParamInfo<PathCase>& named) { return std::string(named.param.name); });

// The probes do see what they are meant to see.
TEST(RealTimeProbes, SeeAnAllocationAndALock) {
#if !KZU_ALLOCATION_PROBE
    GTEST_SKIP() << "sanitizer build: allocation probe absent";
#else
    allocation_probe::Counting countingAllocations;
    lock_probe::Counting countingLocks;
    std::vector<float> heap(3);
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_mutex_lock(&mutex);
    pthread_mutex_unlock(&mutex);
    EXPECT_GE(countingAllocations.allocations(), 1);
    EXPECT_EQ(countingLocks.locks(), 1);
#endif
}

// The one exception: a host that changes the rate without switching the
// plug-in off and on makes the next block size the line for it.
TEST(RealTimeEcho, OnlyARateChangeWhileSwitchedOnAllocatesInABlock) {
#if !KZU_ALLOCATION_PROBE
    GTEST_SKIP() << "sanitizer build: allocation probe absent";
#else
    EchoPath echo;
    ASSERT_EQ(echo.start(), "");
    auto allocationsOfABlock = [&](int i) {
        allocation_probe::Counting countingAllocations;
        echo.block(i);
        return countingAllocations.allocations();
    };
    echo.host().setSampleRate(96000.0);
    EXPECT_GE(allocationsOfABlock(0), 1);
    EXPECT_EQ(allocationsOfABlock(1), 0);
    echo.host().suspend();
    echo.host().setSampleRate(44100.0);
    echo.host().resume();  // prepares here, on the control thread
    EXPECT_EQ(allocationsOfABlock(2), 0);
#endif
}

}  // namespace
