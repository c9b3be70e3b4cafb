// The state chunk as a host exchanges it with the built plug-in. The chunk
// files under data/chunks were written once and are the same on every
// architecture: each build must write them byte for byte and load them to
// the same cells. KZU_WRITE_CHUNK_FIXTURES=1 rewrites them, and the fuzzer's
// seed corpus, instead of comparing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "built_plugin_fixture.h"
#include "chunk_builder.h"
#include "parameter_table.h"
#include "program_table.h"
#include "vst_host.h"

using kzutest::ChunkBuilder;

namespace {

const std::string kChunkDirectory = std::string(KZU_TEST_DATA) + "/chunks/";
const std::string kCorpusDirectory = std::string(KZU_TEST_DATA) + "/../fuzz/corpus/chunk_fuzzer/";
constexpr int32_t kParameters = tovi::kParameterCount;

// Cells set through setParameter for edited_state.bin: the ends of the range,
// a Time between two labels, and fractions that no plain value names exactly.
const float kEditedCells[kParameters] = {0.123456789f, 0.37f, 0.987654f, 1.0f / 3.0f, 0.71f, 0.0f, 1.0f};

bool writingFixtures() {
    const char* flag = std::getenv("KZU_WRITE_CHUNK_FIXTURES");
    return flag != nullptr && std::strcmp(flag, "1") == 0;
}

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

void expectFixture(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = kChunkDirectory + name;
    if (writingFixtures()) {
        writeFile(path, bytes);
        return;
    }
    const std::vector<uint8_t> committed = readFile(path);
    ASSERT_FALSE(committed.empty()) << path;
    EXPECT_EQ(bytes, committed) << name << " differs on " << KZU_TARGET_ARCH;
}

uint32_t bitsOf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// A version-1 chunk as an older writer left it: plain values only, in another
// order, with an id this effect does not know and a Feedback beyond range.
std::vector<uint8_t> versionOneChunk() {
    return ChunkBuilder(1, 8)
        .entry("duck", 12.345f)
        .entry("time", 5.0f)
        .entry("vol", -7.3f)
        .entry("tone", 3.0f)
        .entry("fb", 1000.0f)
        .entry("mix", 77.7f)
        .entry("age", 99.9f)
        .entry("wobble", 0.5f)
        .u32(0)
        .bytes;
}

class ChunkExchange : public BuiltPluginTest {
protected:
    std::vector<uint32_t> cellBits(kzuhost::Instance& instance) {
        std::vector<uint32_t> bits;
        for (int32_t i = 0; i < kParameters; ++i) bits.push_back(bitsOf(instance.getParameter(i)));
        return bits;
    }
};

TEST_F(ChunkExchange, DefaultStateIs104BytesInTheDocumentedLayout) {
    auto instance = create();
    ASSERT_NE(instance, nullptr);
    const std::vector<uint8_t> expected = {
        'K', 'Z', 'U', 'P', 0x02, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00,
        // plain toPlain(0.8) is 2^-22 above 0 dB: the fused step keeps it
        3, 'v', 'o', 'l', 0x00, 0x00, 0xC0, 0x34, 0xCD, 0xCC, 0x4C, 0x3F, 4, 't', 'i', 'm', 'e', 0x00, 0x00,
        0x80, 0x40, 0x00, 0x00, 0x00, 0x3F, 2, 'f', 'b', 0x00, 0x00, 0x48, 0x42, 0x2F, 0xBA, 0xE8, 0x3E, 3,
        'm', 'i', 'x', 0x00, 0x00, 0x20, 0x42, 0xCD, 0xCC, 0xCC, 0x3E, 3, 'a', 'g', 'e', 0x00, 0x00, 0x48,
        0x42, 0x00, 0x00, 0x00, 0x3F, 6, 'w', 'o', 'b', 'b', 'l', 'e', 0x00, 0x00, 0x48, 0x42, 0x00, 0x00,
        0x00, 0x3F, 4, 'd', 'u', 'c', 'k', 0x00, 0x00, 0x0C, 0x42, 0x33, 0x33, 0xB3, 0x3E, 0x00, 0x00, 0x00,
        0x00};
    ASSERT_EQ(expected.size(), 104u);
    const std::vector<uint8_t> chunk = instance->getChunk();
    EXPECT_EQ(chunk, expected);
    expectFixture("default_state.bin", chunk);
}

TEST_F(ChunkExchange, EditedStateIsTheSameChunkOnEveryArchitecture) {
    auto writer = create();
    ASSERT_NE(writer, nullptr);
    for (int32_t i = 0; i < kParameters; ++i) writer->setParameter(i, kEditedCells[i]);
    expectFixture("edited_state.bin", writer->getChunk());

    auto reader = create();
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(reader->setChunk(readFile(kChunkDirectory + "edited_state.bin")));
    for (int32_t i = 0; i < kParameters; ++i)
        EXPECT_EQ(bitsOf(reader->getParameter(i)), bitsOf(kEditedCells[i])) << "parameter " << i;
}

// Version 1 goes through the plain-to-normalised mapping, whose arithmetic
// every build must round the same way; saving again shows the cells' bits.
TEST_F(ChunkExchange, VersionOneChunkLoadsToTheSameCellsOnEveryArchitecture) {
    auto instance = create();
    ASSERT_NE(instance, nullptr);
    expectFixture("version1_state.bin", versionOneChunk());
    ASSERT_TRUE(instance->setChunk(readFile(kChunkDirectory + "version1_state.bin")));
    EXPECT_EQ(instance->getParameter(2), 1.0f);  // Feedback 1000 clamps
    EXPECT_EQ(instance->getParameter(1), 5.0f / 8.0f);
    expectFixture("version1_resaved.bin", instance->getChunk());
}

TEST_F(ChunkExchange, SaveChangeLoadRestoresEveryCellBitExactly) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    auto instance = create();
    ASSERT_NE(instance, nullptr);
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        for (int32_t i = 0; i < kParameters; ++i) instance->setParameter(i, unit(random));
        const std::vector<uint32_t> saved = cellBits(*instance);
        const std::vector<uint8_t> chunk = instance->getChunk();
        ASSERT_EQ(chunk.size(), 104u);
        for (int32_t i = 0; i < kParameters; ++i) instance->setParameter(i, unit(random));
        ASSERT_TRUE(instance->setChunk(chunk));
        EXPECT_EQ(cellBits(*instance), saved);
    }
}

TEST_F(ChunkExchange, CutChunkAppliesTheEntriesBeforeTheCut) {
    auto writer = create();
    ASSERT_NE(writer, nullptr);
    for (int32_t i = 0; i < kParameters; ++i) writer->setParameter(i, kEditedCells[i]);
    const std::vector<uint8_t> chunk = writer->getChunk();
    const size_t entryEnds[kParameters] = {24, 37, 48, 60, 72, 87, 100};

    for (size_t size = 0; size <= chunk.size(); ++size) {
        SCOPED_TRACE(size);
        auto reader = create();
        ASSERT_NE(reader, nullptr);
        const std::vector<uint32_t> before = cellBits(*reader);
        EXPECT_EQ(reader->setChunk(std::vector<uint8_t>(chunk.begin(), chunk.begin() + size)), size >= 100);
        const std::vector<uint32_t> after = cellBits(*reader);
        for (int32_t i = 0; i < kParameters; ++i)
            EXPECT_EQ(after[i], entryEnds[i] <= size ? bitsOf(kEditedCells[i]) : before[i])
                << "parameter " << i;
    }
}

// Valid chunks for the fuzzer to start from: the default, every program, an
// old version, and one carrying an extra-state block.
TEST_F(ChunkExchange, SeedCorpusChunksAreAccepted) {
    const std::vector<std::string> names = {"default.bin",    "program_1.bin", "program_2.bin",
                                            "program_3.bin",  "program_4.bin", "version1.bin",
                                            "extra_state.bin"};
    if (writingFixtures()) {
        auto instance = create();
        ASSERT_NE(instance, nullptr);
        std::vector<uint8_t> chunk = instance->getChunk();
        writeFile(kCorpusDirectory + "default.bin", chunk);
        chunk.resize(chunk.size() - 4);  // the empty extra state's length
        chunk.insert(chunk.end(), {6, 0, 0, 0, 'e', 'x', 't', 'r', 'a', '!'});
        writeFile(kCorpusDirectory + "extra_state.bin", chunk);
        for (int32_t program = 1; program < tovi::kProgramCount; ++program) {  // 0 is the default
            instance->setProgram(program);
            writeFile(kCorpusDirectory + "program_" + std::to_string(program) + ".bin", instance->getChunk());
        }
        writeFile(kCorpusDirectory + "version1.bin", versionOneChunk());
    }
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> chunk = readFile(kCorpusDirectory + name);
        ASSERT_FALSE(chunk.empty());
        auto instance = create();
        ASSERT_NE(instance, nullptr);
        EXPECT_TRUE(instance->setChunk(chunk));
    }
}

}  // namespace
