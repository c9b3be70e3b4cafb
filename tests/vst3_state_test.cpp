// The component state through a host's stream: it is the framework's state
// chunk, so the chunk files under data/chunks (the same on every
// architecture, written by the VST 2 edition) load through VST 3 on every
// build, and whatever a damaged state or a broken stream does to an
// instance is what the same bytes do to a VST 2 instance.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "chunk_builder.h"
#include "echo_rig.h"
#include "published_identity.h"
#include "vst3_render_rig.h"

namespace {

using echotest::Stereo;
using kzutest::ChunkBuilder;
using vst3host::MemoryStream;

const std::string kChunkDirectory = std::string(KZU_TEST_DATA) + "/chunks/";

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::unique_ptr<kzuhost::Instance> vst2Instance() {
    std::string error;
    auto instance = kzuhost::Instance::create(echotest::library(), error);
    EXPECT_NE(instance, nullptr) << error;
    return instance;
}

// What a VST 2 instance makes of a chunk, and the same asked of a VST 3 one.
struct Outcome {
    bool accepted = false;
    std::vector<uint8_t> state;
    std::vector<float> values;
};

Outcome vst2Outcome(const std::vector<uint8_t>& bytes) {
    Outcome outcome;
    auto instance = vst2Instance();
    outcome.accepted = instance->setChunk(bytes);
    outcome.state = instance->getChunk();
    for (int32_t i = 0; i < published::kParameterCount; ++i)
        outcome.values.push_back(instance->getParameter(i));
    return outcome;
}

Outcome vst3Outcome(vst3host::Instance& instance, vst3host::tresult loaded) {
    Outcome outcome;
    outcome.accepted = loaded == vst3host::kResultOk;
    outcome.state = instance.state();
    for (int32_t i = 0; i < published::kParameterCount; ++i)
        outcome.values.push_back(
            static_cast<float>(instance.controller()->getParamNormalized(published::kVst3ParameterIds[i])));
    return outcome;
}

Outcome vst3Outcome(MemoryStream& stream) {
    auto instance = vst3test::create();
    if (!instance) return Outcome();
    return vst3Outcome(*instance, instance->loadState(stream));
}

void expectSame(const Outcome& vst3, const Outcome& vst2) {
    EXPECT_EQ(vst3.accepted, vst2.accepted);
    EXPECT_EQ(vst3.state, vst2.state);
    EXPECT_EQ(vst3.values, vst2.values);
}

TEST(Vst3State, TheDefaultStateIsTheFrameworksChunk) {
    auto instance = vst3test::create();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->state(), readFile(kChunkDirectory + "default_state.bin"));
}

// Saved by the VST 2 edition on any build, loaded here: the same cells (in
// the controller too), the same state saved again, the same sound.
TEST(Vst3State, ChunksSavedByEveryBuildLoadAndSoundTheSame) {
    const Stereo in = echotest::phrase(19200, 48000.0, 0.7f);
    for (const char* name : {"default_state.bin", "edited_state.bin", "version1_state.bin"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> chunk = readFile(kChunkDirectory + name);
        ASSERT_FALSE(chunk.empty());
        MemoryStream stream(chunk);
        const Outcome vst2 = vst2Outcome(chunk);
        ASSERT_TRUE(vst2.accepted);
        expectSame(vst3Outcome(stream), vst2);

        vst3test::Echo vst3(48000.0, chunk, 120.0, 256);
        ASSERT_TRUE(vst3);
        auto reference = vst2Instance();
        reference->setSampleRate(48000.0);
        reference->setBlockSize(256);
        ASSERT_TRUE(reference->setChunk(chunk));
        reference->setTempo(120.0);
        reference->resume();
        EXPECT_TRUE(vst3.render(in, 256) == echotest::render(*reference, in, 256));
    }
}

// Values set by automation, saved, overwritten, restored: every value comes
// back to the bit, and the state is the chunk the VST 2 edition writes for
// the same values.
TEST(Vst3State, SaveChangeLoadRestoresEveryValue) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    vst3test::Echo echo(48000.0, echotest::Settings(), 0.0, 32);
    ASSERT_TRUE(echo);
    const Stereo in(32);
    Stereo out(32);
    auto reference = vst2Instance();
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        for (int32_t i = 0; i < published::kParameterCount; ++i) {
            const float value = unit(random);
            echo.setNormalised(i, static_cast<double>(value));
            reference->setParameter(i, value);
        }
        echo.render(in, out, 0, 32);
        const std::vector<uint8_t> saved = echo.host().state();
        EXPECT_EQ(saved, reference->getChunk());
        for (int32_t i = 0; i < published::kParameterCount; ++i)
            echo.setNormalised(i, static_cast<double>(unit(random)));
        echo.render(in, out, 0, 32);
        ASSERT_EQ(echo.host().loadState(saved), vst3host::kResultOk);
        EXPECT_EQ(echo.host().state(), saved);
    }
}

// Damaged states, each loaded into a fresh instance of either edition:
// every cut of a whole chunk, spoilt headers and sizes, and bytes flipped at
// random.
TEST(Vst3State, DamagedStatesDoWhatTheyDoToTheVst2Edition) {
    const std::vector<uint8_t> edited = readFile(kChunkDirectory + "edited_state.bin");
    ASSERT_EQ(edited.size(), 104u);
    std::vector<std::vector<uint8_t>> damaged;
    for (size_t size = 0; size < edited.size(); ++size)
        damaged.emplace_back(edited.begin(), edited.begin() + static_cast<std::ptrdiff_t>(size));
    auto spoilt = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> bytes = edited;
        bytes[at] = value;
        damaged.push_back(bytes);
    };
    spoilt(0, 'X');     // magic
    spoilt(4, 99);      // version
    spoilt(8, 0xFF);    // entry count
    spoilt(11, 0xFF);   // entry count beyond everything
    spoilt(12, 0xFF);   // the first id's length runs past the end
    spoilt(100, 0xFF);  // the extra state's length runs past the end
    damaged.push_back(ChunkBuilder(2, 1).entry("fb", 1e30f, std::nanf("")).u32(0).bytes);
    damaged.push_back(ChunkBuilder(2, 1).entry("mix", -5.0f, -3.0f).u32(0).bytes);
    std::mt19937 random(11);
    for (int n = 0; n < 150; ++n) {
        std::vector<uint8_t> bytes = edited;
        for (int flips = 0; flips < 3; ++flips)
            bytes[random() % bytes.size()] ^= static_cast<uint8_t>(1 + random() % 255);
        damaged.push_back(bytes);
    }
    for (size_t n = 0; n < damaged.size(); ++n) {
        SCOPED_TRACE(n);
        MemoryStream stream(damaged[n]);
        expectSame(vst3Outcome(stream), vst2Outcome(damaged[n]));
    }
}

// A stream that fails every read is an empty state; one that never ends is
// read up to a bound and no further, and what was read counts as the state.
TEST(Vst3State, BrokenStreamsEndTheState) {
    const std::vector<uint8_t> edited = readFile(kChunkDirectory + "edited_state.bin");
    MemoryStream failing(edited, MemoryStream::Fault::ReadFails);
    expectSame(vst3Outcome(failing), vst2Outcome({}));

    MemoryStream endless(edited, MemoryStream::Fault::Endless);
    const Outcome vst3 = vst3Outcome(endless);
    EXPECT_GT(endless.handedOut(), 0);
    EXPECT_LE(endless.handedOut(), int64_t{1} << 21);
    std::vector<uint8_t> read(static_cast<size_t>(endless.handedOut()));
    for (size_t i = 0; i < read.size(); ++i) read[i] = edited[i % edited.size()];
    expectSame(vst3, vst2Outcome(read));
}

// No stream at all: refused, and the instance keeps what it had.
TEST(Vst3State, NullStreamsAreRefused) {
    auto instance = vst3test::create();
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(instance->loadState(readFile(kChunkDirectory + "edited_state.bin")), vst3host::kResultOk);
    const std::vector<uint8_t> before = instance->state();
    EXPECT_NE(instance->component()->setState(nullptr), vst3host::kResultOk);
    EXPECT_NE(instance->component()->getState(nullptr), vst3host::kResultOk);
    EXPECT_NE(instance->controller()->setComponentState(nullptr), vst3host::kResultOk);
    EXPECT_EQ(instance->state(), before);
}

}  // namespace
