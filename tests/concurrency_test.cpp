// Host automation from control threads while the audio thread runs blocks, as
// every DAW does it. Value cells and the reset request are the only data the
// two sides share, so the ThreadSanitizer build of this test must stay
// silent; whatever the interleaving, the audio stays finite and bounded, and
// the first reset after the threads stop sees the last program or chunk whole.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

#include "echo_rig.h"
#include "output_bound.h"

namespace {

using echotest::Echo;
using echotest::Settings;
using echotest::Stereo;

constexpr double kRate = 48000.0;
constexpr int32_t kLargestBlock = 32;
constexpr int64_t kBlocks = 100000;
constexpr int64_t kBlocksPerProgramRequest = 200;

// The last change the program thread made: a program, or a chunk it loaded.
struct Change {
    int32_t program = 0;
    std::vector<uint8_t> chunk;  // used when not empty
};

void apply(kzuhost::Instance& instance, const Change& change) {
    if (change.chunk.empty())
        instance.setProgram(change.program);
    else
        instance.setChunk(change.chunk);
}

struct AudioReport {
    int64_t frames = 0;
    int64_t outOfBound = 0;  // NaN and infinity included
};

// Small blocks of random length, full-scale noise in, every sample checked.
void runAudio(kzuhost::Instance& instance, std::atomic<int64_t>& blocksDone, std::atomic<bool>& done,
              AudioReport& report) {
    std::mt19937 random(1);
    echotest::Noise noise(5);
    std::vector<float> inLeft(kLargestBlock), inRight(kLargestBlock);
    std::vector<float> outLeft(kLargestBlock), outRight(kLargestBlock);
    for (int64_t block = 0; block < kBlocks; ++block) {
        const int32_t frames = 1 + static_cast<int32_t>(random() % kLargestBlock);
        for (int32_t i = 0; i < frames; ++i) {
            inLeft[i] = noise.next(1.0f);
            inRight[i] = noise.next(1.0f);
        }
        float* inputs[2] = {inLeft.data(), inRight.data()};
        float* outputs[2] = {outLeft.data(), outRight.data()};
        instance.processReplacing(inputs, outputs, frames);
        for (int32_t i = 0; i < frames; ++i) {
            if (!(std::fabs(outLeft[i]) <= echotest::outputBound(inLeft[i]))) ++report.outOfBound;
            if (!(std::fabs(outRight[i]) <= echotest::outputBound(inRight[i]))) ++report.outOfBound;
        }
        report.frames += frames;
        blocksDone.store(block + 1, std::memory_order_relaxed);
    }
    done.store(true, std::memory_order_release);
}

struct ControlReport {
    int64_t rounds = 0;
    int64_t badAnswers = 0;
};

// Control threads pace themselves as a host's do; spinning flat out they
// would only starve the audio thread on a small machine.
void pace() { std::this_thread::sleep_for(std::chrono::microseconds(100)); }

// Every parameter, in and beyond its range, each write read back at once.
void automate(kzuhost::Instance& instance, const std::atomic<bool>& done, uint32_t seed,
              ControlReport& report) {
    std::mt19937 random(seed);
    const int32_t count = instance.effect()->numParams;
    while (!done.load(std::memory_order_acquire)) {
        for (int32_t index = 0; index < count; ++index) {
            instance.setParameter(index, static_cast<float>(random() % 2001) / 1000.0f - 0.5f);
            const float read = instance.getParameter(index);
            if (!(read >= 0.0f && read <= 1.0f)) ++report.badAnswers;
        }
        ++report.rounds;
        pace();
    }
}

// What a host's generic editor does: show every value, over and over.
void display(kzuhost::Instance& instance, const std::atomic<bool>& done, ControlReport& report) {
    const int32_t count = instance.effect()->numParams;
    while (!done.load(std::memory_order_acquire)) {
        for (int32_t index = 0; index < count; ++index) {
            const std::string text = instance.parameterDisplay(index);
            if (text.empty() || text.size() > 31) ++report.badAnswers;
            const float read = instance.getParameter(index);
            if (!(read >= 0.0f && read <= 1.0f)) ++report.badAnswers;
        }
        ++report.rounds;
        pace();
    }
}

// Programs and chunks from one control thread (a chunk pointer is only good
// until the instance's next effGetChunk, so hosts never share that), one
// request per kBlocksPerProgramRequest blocks: every change costs the audio
// thread a reset, which clears a whole second of line. Once the audio has
// stopped and the automation is over, one last change.
void switchPrograms(kzuhost::Instance& instance, const std::atomic<int64_t>& blocksDone,
                    const std::atomic<bool>& done, const std::atomic<bool>& automationOver, Change& last,
                    ControlReport& report) {
    std::mt19937 random(3);
    const int32_t programs = instance.effect()->numPrograms;
    std::vector<std::vector<uint8_t>> saved;
    auto change = [&]() {
        if (saved.empty() || random() % 2 == 0) {
            last.program = static_cast<int32_t>(random() % static_cast<uint32_t>(programs));
            last.chunk.clear();
        } else {
            last.chunk = saved[random() % saved.size()];
        }
        apply(instance, last);
    };
    int64_t nextRequestAt = 0;
    while (!done.load(std::memory_order_acquire)) {
        if (blocksDone.load(std::memory_order_relaxed) < nextRequestAt) {
            pace();
            continue;
        }
        nextRequestAt += kBlocksPerProgramRequest;
        if (random() % 2 == 0) {
            std::vector<uint8_t> chunk = instance.getChunk();
            if (chunk.size() < 12) ++report.badAnswers;
            if (saved.size() < 16)
                saved.push_back(std::move(chunk));
            else
                saved[random() % saved.size()] = std::move(chunk);
        } else {
            change();
        }
        ++report.rounds;
    }
    while (!automationOver.load(std::memory_order_acquire)) std::this_thread::yield();
    change();
}

TEST(HostAutomation, ControlThreadsNeverDisturbTheAudioThread) {
    Echo echo(kRate, echotest::program(4), kLargestBlock);
    kzuhost::Instance& host = echo.host();
    std::atomic<int64_t> blocksDone{0};
    std::atomic<bool> audioDone{false};
    std::atomic<bool> automationOver{false};
    AudioReport audio;
    ControlReport automation[2], shown, programs;
    Change last;

    std::thread audioThread(runAudio, std::ref(host), std::ref(blocksDone), std::ref(audioDone),
                            std::ref(audio));
    std::thread automationThreads[2] = {
        std::thread(automate, std::ref(host), std::cref(audioDone), 11u, std::ref(automation[0])),
        std::thread(automate, std::ref(host), std::cref(audioDone), 12u, std::ref(automation[1]))};
    std::thread displayThread(display, std::ref(host), std::cref(audioDone), std::ref(shown));
    std::thread programThread(switchPrograms, std::ref(host), std::cref(blocksDone), std::cref(audioDone),
                              std::cref(automationOver), std::ref(last), std::ref(programs));
    audioThread.join();
    for (std::thread& thread : automationThreads) thread.join();
    displayThread.join();
    automationOver.store(true, std::memory_order_release);
    programThread.join();

    std::printf(
        "%lld blocks, %lld frames; control rounds: automation %lld + %lld, display %lld, "
        "programs and chunks %lld\n",
        static_cast<long long>(kBlocks), static_cast<long long>(audio.frames),
        static_cast<long long>(automation[0].rounds), static_cast<long long>(automation[1].rounds),
        static_cast<long long>(shown.rounds), static_cast<long long>(programs.rounds));
    EXPECT_EQ(audio.outOfBound, 0);
    for (const ControlReport* report : {&automation[0], &automation[1], &shown, &programs}) {
        EXPECT_GT(report->rounds, 0);  // it really ran alongside the audio
        EXPECT_EQ(report->badAnswers, 0);
    }

    // A fresh instance given the same last change, switched on the same way,
    // must sound the same from the first sample: the pending reset took every
    // value of the change and nothing of the automation before it.
    Echo reference(kRate, Settings(), kLargestBlock);
    apply(reference.host(), last);
    for (int32_t index = 0; index < echotest::kParameterCount; ++index)
        EXPECT_EQ(host.getParameter(index), reference.host().getParameter(index)) << index;
    const Stereo probe = echotest::noise(static_cast<size_t>(2 * kRate), 0.8f, 99);
    Stereo heard;
    std::thread nextAudio([&]() { heard = echo.render(probe, kLargestBlock); });
    nextAudio.join();
    EXPECT_TRUE(heard == reference.render(probe, kLargestBlock))
        << (last.chunk.empty() ? "after program " + std::to_string(last.program)
                               : std::string("after a chunk"));
}

TEST(HostAutomation, InstancesOnTheirOwnAudioThreadsShareNothing) {
    struct Part {
        double rate;
        int32_t block;
        Settings settings;
    };
    Settings quiet = echotest::program(3);
    quiet.volume = -9.0f;
    const Part parts[2] = {{48000.0, 256, echotest::program(2)}, {44100.0, 100, quiet}};
    const Stereo in = echotest::noise(96000, 0.7f, 3);

    Stereo alone[2];
    for (int k = 0; k < 2; ++k)
        alone[k] = Echo(parts[k].rate, parts[k].settings, parts[k].block).render(in, parts[k].block);

    Echo first(parts[0].rate, parts[0].settings, parts[0].block);
    Echo second(parts[1].rate, parts[1].settings, parts[1].block);
    Stereo together[2];
    std::thread one([&]() { together[0] = first.render(in, parts[0].block); });
    std::thread two([&]() { together[1] = second.render(in, parts[1].block); });
    one.join();
    two.join();
    EXPECT_TRUE(together[0] == alone[0]);
    EXPECT_TRUE(together[1] == alone[1]);
}

}  // namespace
