// The state chunk at framework level: layout, what loading applies and what
// it refuses, and the two chunk opcodes of the dispatcher in this process.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>

#include "chunk_builder.h"
#include "plugin_factory.h"
#include "probe_entry_fixture.h"
#include "probe_plugin.h"

using kzutest::ChunkBuilder;
using kzutest::Notification;
using kzutest::ProbePlugin;

// Instances made through VSTPluginMain in this test are probes.
kzu::Plugin* kzu::createPlugin() {
    auto* probe = new kzutest::ProbePlugin();
    probe->addEveryKind();
    return probe;
}

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Comparing bits is stricter than comparing floats: 0.0 and -0.0 are equal as floats but differ
// here.
uint32_t bitsOf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// Loads from an exact-size heap copy, so a read past the end is a real one.
bool load(ProbePlugin& probe, const std::vector<uint8_t>& bytes, size_t size) {
    // An empty chunk still gets a real one-byte buffer while the size passed on stays 0. The copy
    // is skipped then because the data pointer of an empty vector may be null. The size must not
    // exceed that of the vector.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[size == 0 ? 1 : size]);
    if (size != 0) std::memcpy(copy.get(), bytes.data(), size);
    return probe.loadState(copy.get(), static_cast<uint32_t>(size));
}
bool load(ProbePlugin& probe, const std::vector<uint8_t>& bytes) { return load(probe, bytes, bytes.size()); }

std::unique_ptr<ProbePlugin> everyKindProbe() {
    auto probe = std::make_unique<ProbePlugin>();
    probe->addEveryKind();
    return probe;
}

// Writes the normalised values straight into the cells. The list may be shorter than the probe's
// parameters but not longer, since the index is not checked.
void setCells(ProbePlugin& probe, const std::vector<float>& cells) {
    for (size_t i = 0; i < cells.size(); ++i) probe.values[i]->store(cells[i]);
}

// What the saving instance itself read from parameters 0..count-1: a load
// must tell the effect exactly those plain values.
std::vector<Notification> plainValuesOf(const ProbePlugin& saver, size_t count) {
    std::vector<Notification> values;
    for (int32_t k = 0; k < static_cast<int32_t>(count); ++k) values.push_back({k, saver.plainValue(k)});
    return values;
}

TEST(StateChunkSave, WritesHeaderEntriesAndExtraStateLittleEndian) {
    ProbePlugin probe;
    probe.addContinuous("fb", 0.0f, 110.0f, 55.0f);  // cell 0.5, plain 55 = 0x425C0000
    probe.addContinuous("x", -1.0f, 1.0f, -1.0f);    // cell 0, plain -1 = 0xBF800000
    probe.extraToSave = {0xAA, 0xBB, 0xCC};

    // The 40 bytes are the magic, version 2 and entry count 2 (12 bytes), then per entry a length
    // byte, the id, the plain float and the normalised float (11 bytes for "fb", 10 for "x"), then
    // a four-byte length and the three extra bytes.
    const std::vector<uint8_t> expected = {'K',  'Z',  'U',  'P', 2,   0,    0,    0,    2,    0,
                                           0,    0,    2,    'f', 'b', 0x00, 0x00, 0x5C, 0x42, 0x00,
                                           0x00, 0x00, 0x3F, 1,   'x', 0x00, 0x00, 0x80, 0xBF, 0x00,
                                           0x00, 0x00, 0x00, 3,   0,   0,    0,    0xAA, 0xBB, 0xCC};
    EXPECT_EQ(probe.saveState(), expected);
    // A second save replaces the first rather than appending to it.
    EXPECT_EQ(probe.saveState(), expected);
    // The save returns a reference to the instance's own buffer, not a temporary. The chunk opcode
    // hands out a pointer into that buffer, which must stay valid after the call.
    EXPECT_EQ(&probe.saveState(), &probe.chunkBuffer);
}

TEST(StateChunkSave, KeepsAtMost255BytesOfAnId) {
    // The id length is stored in one byte, so the lengths tried lie on both sides of 255, the
    // largest value it can hold.
    for (size_t length : {254u, 255u, 256u, 300u}) {
        SCOPED_TRACE(length);
        ProbePlugin probe;
        probe.addContinuous(std::string(length, 'a'), 0.0f, 100.0f, 10.0f);
        probe.addContinuous("fb", 0.0f, 110.0f, 50.0f);
        const std::vector<uint8_t> chunk = probe.saveState();
        const size_t kept = std::min<size_t>(length, 255);
        // The 16 is the 12-byte header plus the four-byte length of the empty extra state; each
        // entry costs 9 bytes besides its id. An id of 300 gives 16 + 18 + 255 + 2 = 291.
        ASSERT_EQ(chunk.size(), 16 + 2 * 9 + kept + 2);
        EXPECT_EQ(chunk[12], kept);
        EXPECT_EQ(chunk[13 + kept - 1], 'a');
        EXPECT_EQ(chunk[13 + kept + 8], 2);  // the next entry starts right after

        // Only an id that was kept whole finds its parameter again.
        ProbePlugin other;
        other.addContinuous(std::string(length, 'a'), 0.0f, 100.0f, 90.0f);
        other.addContinuous("fb", 0.0f, 110.0f, 0.0f);
        ASSERT_TRUE(load(other, chunk));
        // With 300 characters the chunk holds a 255-character id that matches nothing, so the
        // first cell keeps 90 / 100 = 0.9 and only "fb" is notified. Up to 255 the saved 10 / 100
        // = 0.1 arrives.
        EXPECT_EQ(other.cell(0), length <= 255 ? 0.1f : 0.9f);
        EXPECT_EQ(other.cell(1), probe.cell(1));
        EXPECT_EQ(other.notifications.size(), length <= 255 ? 2u : 1u);
    }
}

TEST(StateChunkRoundTrip, RestoresEveryCellBitExactlyWithOneNotificationEach) {
    // The fixed seed makes a failing round repeatable.
    std::mt19937 random(20240611);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        auto probe = everyKindProbe();
        std::vector<float> saved;
        for (size_t i = 0; i < probe->values.size(); ++i) {
            // Ends of the range too, and values between the steps of the
            // quantising kinds, which only the normalised value preserves.
            const int pick = static_cast<int>(random() % 8);
            saved.push_back(pick == 0 ? 0.0f : pick == 1 ? 1.0f : unit(random));
        }
        setCells(*probe, saved);
        // These have to be read before the cells are overwritten below, because plainValue works
        // from the instance's present state.
        const std::vector<Notification> savedPlainValues = plainValuesOf(*probe, saved.size());
        const std::vector<uint8_t> chunk = probe->saveState();
        size_t idBytes = 0;
        for (const auto& parameter : probe->parameters) idBytes += parameter.id.size();
        ASSERT_EQ(chunk.size(), 16 + 9 * probe->parameters.size() + idBytes);

        // Moves the cells away from the saved values, so a load that wrote nothing would be
        // noticed. The records are cleared afterwards so that what is checked comes from the load
        // alone.
        setCells(*probe, std::vector<float>(saved.size(), 0.25f));
        probe->clearRecords();
        ASSERT_TRUE(load(*probe, chunk));
        for (size_t i = 0; i < saved.size(); ++i)
            EXPECT_EQ(bitsOf(probe->cell(static_cast<int32_t>(i))), bitsOf(saved[i])) << "cell " << i;
        EXPECT_EQ(probe->notifications, savedPlainValues);
        EXPECT_TRUE(probe->resetPending.load());
        EXPECT_TRUE(probe->extraLoaded.empty());  // empty extra state is not handed over
        // Saving again must give the same bytes, which also covers the plain values stored beside
        // the normalised ones.
        EXPECT_EQ(probe->saveState(), chunk);
    }
}

TEST(StateChunkLoad, RefusesABadHeaderBeforeChangingAnything) {
    auto probe = everyKindProbe();
    const std::vector<uint8_t> valid = probe->saveState();
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases = {
        {"eleven bytes", std::vector<uint8_t>(valid.begin(), valid.begin() + 11)},
        {"one entry announced, none there", ChunkBuilder(2, 1).bytes},
        {"lower-case magic", ChunkBuilder(2, 0, "kzup").bytes},
    };
    // Each magic byte is damaged in its own copy of a valid chunk, so nothing but the magic can
    // cause the refusal. Flipping the lowest bit turns 'K' into 'J', for example.
    for (size_t at = 0; at < 4; ++at) {
        Case wrongMagic{"wrong magic byte", valid};
        wrongMagic.bytes[at] ^= 0x01;
        cases.push_back(wrongMagic);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from the same known cells, a value for each of the eight parameters,
        // so a partial write by a refused load would show.
        setCells(*probe, std::vector<float>(8, 0.125f));
        probe->clearRecords();
        EXPECT_FALSE(load(*probe, c.bytes));
        EXPECT_EQ(probe->cells(), std::vector<float>(8, 0.125f));
        EXPECT_TRUE(probe->notifications.empty());
        EXPECT_FALSE(probe->resetPending.load());
    }
    // The helper passes a real buffer in every case, so the null pointer needs a direct call. It
    // must be refused although the size given with it is not zero.
    EXPECT_FALSE(probe->loadState(nullptr, 104));
    EXPECT_FALSE(probe->resetPending.load());
}

TEST(StateChunkLoad, AcceptsAnEmptyChunkAndRequestsAReset) {
    auto probe = everyKindProbe();
    const std::vector<float> before = probe->cells();
    EXPECT_TRUE(load(*probe, ChunkBuilder(2, 0).bytes));
    EXPECT_EQ(probe->cells(), before);
    EXPECT_TRUE(probe->notifications.empty());
    // A reset is asked for because the load succeeded, not because a parameter changed.
    EXPECT_TRUE(probe->resetPending.load());
    EXPECT_EQ(probe->currentProgram.load(), 0);
}

// Every prefix of a valid chunk: nothing reads past the end; a cut in the
// header or an entry applies the entries before it and fails without a reset;
// a cut in the extra state still succeeds.
TEST(StateChunkLoad, CutAtEveryBytePosition) {
    auto source = everyKindProbe();
    source->extraToSave = {1, 2, 3, 4, 5};
    std::vector<float> saved;
    // The cells get the distinct values 0.1 to 0.8, so an entry applied to the wrong parameter
    // would be seen.
    for (size_t i = 0; i < source->values.size(); ++i) saved.push_back(0.1f * static_cast<float>(i + 1));
    setCells(*source, saved);
    const std::vector<uint8_t> chunk = source->saveState();

    // Holds, for each entry, the smallest chunk size that contains it whole. Counting starts after
    // the 12-byte header: "vol" ends at 24, "time" at 37 and "fb" at 48.
    std::vector<size_t> entryEnds;
    size_t end = 12;
    for (const auto& parameter : source->parameters) {
        end += 9 + parameter.id.size();
        entryEnds.push_back(end);
    }
    const size_t entriesEnd = end;
    ASSERT_EQ(chunk.size(), entriesEnd + 4 + 5);

    for (size_t size = 0; size <= chunk.size(); ++size) {
        SCOPED_TRACE(size);
        auto probe = everyKindProbe();
        const std::vector<float> before = probe->cells();
        const bool accepted = load(*probe, chunk, size);
        // The load succeeds as soon as the last entry is whole, even if the length of the extra
        // state is cut or absent.
        EXPECT_EQ(accepted, size >= entriesEnd);
        EXPECT_EQ(probe->resetPending.load(), accepted);

        // Counts the entries that fit completely. At size 40 "vol" and "time" are applied and "fb"
        // is not, although part of it is there.
        size_t applied = 0;
        while (size >= 12 && applied < entryEnds.size() && entryEnds[applied] <= size) ++applied;
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_EQ(probe->cell(static_cast<int32_t>(i)), i < applied ? saved[i] : before[i])
                << "cell " << i;
        // A load that fails midway does not roll back, and the effect must still be told of the
        // entries already applied. Otherwise it would disagree with the cells.
        EXPECT_EQ(probe->notifications, plainValuesOf(*source, applied));
        if (size == chunk.size()) {
            ASSERT_EQ(probe->extraLoaded.size(), 1u);
            EXPECT_EQ(probe->extraLoaded[0], source->extraToSave);
        } else {
            EXPECT_TRUE(probe->extraLoaded.empty());
        }
    }
}

TEST(StateChunkLoad, VersionOneEntriesCarryOnlyThePlainValue) {
    auto probe = everyKindProbe();
    // Reordered, an unknown id, and one id twice: matched by id, applied in
    // chunk order, the stranger skipped, parameters without an entry untouched.
    const std::vector<uint8_t> chunk = ChunkBuilder(1, 5)
                                           .entry("fb", 500.0f)
                                           .entry("ghost", 7.0f)
                                           .entry("vol", -12.0f)
                                           .entry("time", 2.6f)
                                           .entry("fb", 11.0f)
                                           .bytes;
    const std::vector<float> before = probe->cells();
    ASSERT_TRUE(load(*probe, chunk));
    // Five entries give four notifications: 500 is limited to the top of the range, 110, "ghost"
    // gives none, 2.6 is reported as the step 3, and the second "fb" is reported in its turn.
    const std::vector<Notification> expected = {{2, 110.0f}, {0, -12.0f}, {1, 3.0f}, {2, 11.0f}};
    EXPECT_EQ(probe->notifications, expected);
    EXPECT_EQ(probe->cell(0), 0.4f);
    EXPECT_EQ(probe->cell(1), 2.6f / 8.0f);  // not brought to a step on the way in
    // The later of two entries for one id wins: 11 / 110 = 0.1.
    EXPECT_EQ(probe->cell(2), 0.1f);
    for (int32_t i = 3; i < 8; ++i) EXPECT_EQ(probe->cell(i), before[static_cast<size_t>(i)]);
    EXPECT_TRUE(probe->resetPending.load());
}

TEST(StateChunkLoad, VersionAboveTwoReadsLikeVersionTwo) {
    auto probe = everyKindProbe();
    // The normalised 0.3 shows which layout was read: it agrees with step 2, since 0.3 x 8 = 2.4,
    // and is therefore kept. From the plain value alone the cell would be 2 / 8 = 0.25.
    ASSERT_TRUE(load(*probe, ChunkBuilder(3, 1).entry("time", 2.0f, 0.3f).extra({9}).bytes));
    EXPECT_EQ(probe->cell(1), 0.3f);
    ASSERT_EQ(probe->extraLoaded.size(), 1u);
    EXPECT_EQ(probe->extraLoaded[0], std::vector<uint8_t>{9});
}

// The plain value decides; the normalised one is taken only when it is in
// range and reproduces the plain value within the tolerance.
TEST(StateChunkLoad, ChoosesBetweenNormalisedAndPlainValue) {
    struct Case {
        const char* what;
        const char* id;
        float plain;
        float normalised;
        float expectedCell;
        float notifiedPlain;  // what the effect is told: the cell's plain value
    };
    // "fb" runs from 0 to 110, so a normalised 0.25 means 27.5, disagrees with 55 and gives way to
    // 55 / 110 = 0.5. At 55 the tolerance is about 0.0055, so a difference of 0.0055 passes and
    // 0.0057 does not. Near zero the floor matters: 0.10005 against 0.1 differs by 0.00005, more
    // than a ten-thousandth of the value but less than 1e-4.
    const Case cases[] = {
        {"agreeing normalised kept between choice steps", "time", 2.0f, 0.3f, 0.3f, 2.0f},
        {"agreeing normalised kept between toggle states", "sw", 1.0f, 0.75f, 0.75f, 1.0f},
        {"normalised above 1", "fb", 55.0f, 1.5f, 0.5f, 55.0f},
        {"normalised below 0", "fb", 55.0f, -0.25f, 0.5f, 55.0f},
        {"normalised disagrees with plain", "fb", 55.0f, 0.25f, 0.5f, 55.0f},
        {"normalised NaN is absent", "fb", 55.0f, kNaN, 0.5f, 55.0f},
        {"normalised infinite", "fb", 55.0f, kInfinity, 0.5f, 55.0f},
        {"plain far above range", "fb", 500.0f, kNaN, 1.0f, 110.0f},
        {"plain below range", "fb", -3.0f, -1.0f, 0.0f, 0.0f},
        {"just inside the tolerance", "fb", 55.0055f, 0.5f, 0.5f, 55.0f},
        {"just outside the tolerance", "fb", 55.0057f, 0.5f, 55.0057f / 110.0f, 55.0057f},
        {"the tolerance is at least 1e-4 near zero", "curve", 0.10005f, 0.01f, 0.01f, 0.1f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto probe = everyKindProbe();
        ASSERT_TRUE(load(*probe, ChunkBuilder(2, 1).entry(c.id, c.plain, c.normalised).bytes));
        // The search has no end check, so each id in the table must be one that addEveryKind
        // creates.
        int32_t k = 0;
        while (probe->parameters[static_cast<size_t>(k)].id != c.id) ++k;
        EXPECT_EQ(probe->cell(k), c.expectedCell);
        ASSERT_EQ(probe->notifications.size(), 1u);
        EXPECT_EQ(probe->notifications[0].index, k);
        // The cell is compared exactly, but the plain value is computed back from it and may
        // differ by float rounding.
        EXPECT_NEAR(probe->notifications[0].plain, c.notifiedPlain, 1e-5f);
    }
}

TEST(StateChunkLoad, NonFinitePlainValueLeavesItsParameterAlone) {
    auto probe = everyKindProbe();
    const std::vector<float> before = probe->cells();
    // The entry for "vol" has a usable normalised value, yet it must not stand in for a plain
    // value that is not finite. Such an entry is passed over without failing the load, and "fb"
    // after it is still applied.
    const std::vector<uint8_t> chunk = ChunkBuilder(2, 4)
                                           .entry("vol", kNaN, 0.5f)
                                           .entry("fb", 22.0f, 0.2f)
                                           .entry("steps", kInfinity, 1.0f)
                                           .entry("freq", -kInfinity, 0.0f)
                                           .bytes;
    EXPECT_TRUE(load(*probe, chunk));
    EXPECT_EQ(probe->notifications, (std::vector<Notification>{{2, 22.0f}}));
    EXPECT_EQ(probe->cell(0), before[0]);
    EXPECT_EQ(probe->cell(4), before[4]);
    EXPECT_EQ(probe->cell(5), before[5]);
    EXPECT_TRUE(probe->resetPending.load());
}

TEST(StateChunkLoad, ExtraStateIsHandedOverOnlyWhenWhole) {
    struct Case {
        const char* what;
        // Raw bytes placed directly after the last entry, starting with the length field where
        // there is one.
        std::vector<uint8_t> tail;
        bool handedOver;
        std::vector<uint8_t> expected;
    };
    // None of these tails makes the load fail; a damaged one only withholds the extra state. In
    // the last case the four length bytes plus 0xFFFFFFFF wrap to 3 in 32 bits, so a check on that
    // sum would accept a length far beyond the end.
    const Case cases[] = {
        {"no extra state at all", {}, false, {}},
        {"fewer than four length bytes", {3, 0, 0}, false, {}},
        {"length zero", {0, 0, 0, 0, 7, 7}, false, {}},
        {"exact", {3, 0, 0, 0, 7, 8, 9}, true, {7, 8, 9}},
        {"bytes after it are ignored", {2, 0, 0, 0, 7, 8, 9, 10}, true, {7, 8}},
        {"length one beyond the end", {4, 0, 0, 0, 7, 8, 9}, false, {}},
        {"length that would wrap a 32-bit sum", {0xFF, 0xFF, 0xFF, 0xFF, 7, 8, 9}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto probe = everyKindProbe();
        EXPECT_TRUE(load(*probe, ChunkBuilder(2, 1).entry("fb", 22.0f, 0.2f).raw(c.tail).bytes));
        EXPECT_EQ(probe->cell(2), 0.2f);
        EXPECT_TRUE(probe->resetPending.load());
        // The count must be right before the first element is read, so this check ends the test
        // when it fails.
        ASSERT_EQ(probe->extraLoaded.size(), c.handedOver ? 1u : 0u);
        if (c.handedOver) {
            EXPECT_EQ(probe->extraLoaded[0], c.expected);
        }
    }
}

TEST(StateChunkLoad, DoesNotTouchTheCurrentProgram) {
    auto probe = everyKindProbe();
    std::vector<float> values = {1.0f, 2.0f};
    probe->addPreset("one", values);
    probe->addPreset("two", values);
    // The chunk is saved with program 1 selected and loaded with program 0 selected. If loading
    // restored the selection, the check at the end would find 1.
    probe->setProgram(1);
    const std::vector<uint8_t> chunk = probe->saveState();
    probe->setProgram(0);
    ASSERT_TRUE(load(*probe, chunk));
    EXPECT_EQ(probe->currentProgram.load(), 0);
}

// The chunk opcodes of the real dispatcher, on a probe behind VSTPluginMain.
class ChunkOpcodes : public ProbeBehindEntryTest {
protected:
    // Calls through the effect's own function pointer, as a host does. The last argument is fixed
    // at zero.
    VstIntPtr dispatch(int32_t opcode, int32_t index, VstIntPtr value, void* ptr) {
        return effect->dispatcher(effect, opcode, index, value, ptr, 0.0f);
    }
};

TEST_F(ChunkOpcodes, GetChunkHandsOutTheInstanceBufferForBankAndProgram) {
    probe->extraToSave = {4, 2};
    // The index tells a bank request, 0, from a program request, 1. Both must return the same
    // whole-instance chunk.
    for (int32_t isProgram : {0, 1}) {
        void* data = nullptr;
        const VstIntPtr size = dispatch(effGetChunk, isProgram, 0, &data);
        // The host receives a pointer into the probe's buffer, not a copy, so the next save
        // changes what it points to.
        EXPECT_EQ(data, probe->chunkBuffer.data());
        ASSERT_EQ(static_cast<size_t>(size), probe->chunkBuffer.size());
        EXPECT_EQ(std::vector<uint8_t>(probe->chunkBuffer.end() - 2, probe->chunkBuffer.end()),
                  (std::vector<uint8_t>{4, 2}));
    }
}

TEST_F(ChunkOpcodes, GetChunkWithoutAPointerVariableBuildsNothing) {
    EXPECT_EQ(dispatch(effGetChunk, 0, 0, nullptr), 0);
    // The pointer has to be checked before saving starts; a count of zero shows that the effect
    // was never asked for its extra state.
    EXPECT_EQ(probe->extraSaves, 0);
    EXPECT_TRUE(probe->chunkBuffer.empty());
}

TEST_F(ChunkOpcodes, GetChunkOutOfMemoryAnswersZeroAndHandsOutNoPointer) {
    probe->exhaustMemoryOnSave = true;
    void* data = &probe;  // any non-null value the dispatcher must leave alone
    EXPECT_EQ(dispatch(effGetChunk, 0, 0, &data), 0);
    EXPECT_EQ(data, static_cast<void*>(&probe));
    // A count of one proves that the save was really begun, so the zero answer comes from the
    // failure inside it and not from an early return.
    EXPECT_EQ(probe->extraSaves, 1);
}

TEST_F(ChunkOpcodes, SetChunkAnswersWhetherTheChunkWasAccepted) {
    std::vector<uint8_t> chunk = ChunkBuilder(2, 1).entry("fb", 22.0f, 0.2f).bytes;
    EXPECT_EQ(dispatch(effSetChunk, 0, static_cast<VstIntPtr>(chunk.size()), chunk.data()), 1);
    EXPECT_EQ(probe->cell(2), 0.2f);
    // Reads the flag and clears it in one step, so the last check of this test can show that
    // neither refused chunk set it again.
    EXPECT_TRUE(probe->resetPending.exchange(false));

    chunk[0] = 'X';
    EXPECT_EQ(dispatch(effSetChunk, 1, static_cast<VstIntPtr>(chunk.size()), chunk.data()), 0);
    EXPECT_EQ(dispatch(effSetChunk, 0, 104, nullptr), 0);
    // The single notification belongs to the accepted chunk; the two refused calls added none.
    EXPECT_EQ(probe->notifications.size(), 1u);
    EXPECT_FALSE(probe->resetPending.load());
}

}  // namespace
