// What a careless or hostile LV2 host may do: refused sample rates, no
// urid:map, ports connected to nothing, blocks of no frames, malformed time
// sequences. The answer is null, silence or nothing, never a crash.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <lv2/atom/atom.h>
#include <lv2/time/time.h>

#include "golden_renders.h"
#include "lv2_render_rig.h"
#include "sample_rate_limit.h"

namespace {

using lv2test::layout;
using lv2test::library;

TEST(Lv2Instantiate, RefusesTheRatesTheVst2PluginRefuses) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (double rate : {0.0, -44100.0, nan, inf, -inf, kzu::kMaximumSampleRate * 1.000001, 1e12}) {
        SCOPED_TRACE(rate);
        EXPECT_EQ(lv2host::Instance::create(library(), rate, layout()), nullptr);
    }
    for (double rate : {1.0, 44100.0, kzu::kMaximumSampleRate}) {
        SCOPED_TRACE(rate);
        EXPECT_NE(lv2host::Instance::create(library(), rate, layout()), nullptr);
    }
}

TEST(Lv2Instantiate, OffersOnePlugin) {
    EXPECT_EQ(library().second(), nullptr);
    EXPECT_STREQ(library().descriptor().URI, "urn:kalve-murdo:tovi-kelst");
}

// A host without urid:map (lv2apply is one) gets an instance that cannot
// read the time port: whatever arrives there, it runs at 120 beats per minute.
TEST(Lv2Instantiate, WithoutUridMapTheTempoIsTheFallback) {
    const echotest::Settings settings = golden::with(echotest::program(0), echotest::kTime, 1.0f);
    const echotest::Stereo in = echotest::phrase(24000, 48000.0, 0.7f);
    auto instance = lv2host::Instance::create(library(), 48000.0, layout(), false);
    ASSERT_NE(instance, nullptr);
    for (int32_t i = 0; i < echotest::kParameterCount; ++i) instance->control(i) = settings.plain(i);
    instance->sendTempo(60.0f);
    instance->activate();
    echotest::Stereo out(in.frames());
    for (size_t at = 0; at < in.frames(); at += 256) {
        const size_t n = std::min<size_t>(256, in.frames() - at);
        std::copy(&in.left[at], &in.left[at] + n, instance->audio(0));
        std::copy(&in.right[at], &in.right[at] + n, instance->audio(1));
        instance->run(static_cast<uint32_t>(n));
        std::copy(instance->audio(2), instance->audio(2) + n, &out.left[at]);
        std::copy(instance->audio(3), instance->audio(3) + n, &out.right[at]);
    }
    echotest::Echo vst2(48000.0, settings, 256);
    EXPECT_TRUE(out == vst2.render(in, 256));
}

TEST(Lv2Run, ABlockOfNoFramesTouchesNothing) {
    auto instance = lv2host::Instance::create(library(), 48000.0, layout());
    ASSERT_NE(instance, nullptr);
    instance->activate();
    const kzulv2::PortLayout ports = layout();
    for (int32_t c = ports.firstOutput(); c < ports.timePort(); ++c) instance->audio(c)[0] = 7.0f;
    instance->run(0);
    for (int32_t c = ports.firstOutput(); c < ports.timePort(); ++c) EXPECT_EQ(instance->audio(c)[0], 7.0f);
}

// Each port, alone, connected to nothing (null) for a run: the others work
// on; a missing output just is not written, a missing input is silence.
TEST(Lv2Run, PortsConnectedToNothing) {
    const kzulv2::PortLayout ports = layout();
    for (int32_t port = 0; port < ports.count(); ++port) {
        SCOPED_TRACE(port);
        auto instance = lv2host::Instance::create(library(), 48000.0, layout());
        ASSERT_NE(instance, nullptr);
        instance->connect(port, nullptr);
        instance->activate();
        for (int32_t c = 0; c < ports.inputs; ++c)
            for (uint32_t i = 0; i < 512; ++i) instance->audio(c)[i] = 0.25f;
        instance->run(512);
        instance->run(512);
        for (int32_t c = ports.firstOutput(); c < ports.timePort(); ++c) {
            if (c == port) continue;
            for (uint32_t i = 0; i < 512; ++i) ASSERT_TRUE(std::isfinite(instance->audio(c)[i]));
        }
    }
    auto instance = lv2host::Instance::create(library(), 48000.0, layout());
    ASSERT_NE(instance, nullptr);
    for (int32_t port = 0; port < ports.count(); ++port) instance->connect(port, nullptr);
    instance->activate();
    instance->run(512);
    // Inputs back, outputs still missing; then a silent input gives silence.
    for (int32_t c = 0; c < ports.inputs; ++c) instance->connect(c, instance->audio(c));
    instance->run(512);
    for (int32_t c = ports.firstOutput(); c < ports.timePort(); ++c) {
        instance->connect(c, instance->audio(c));
        instance->audio(c)[0] = 7.0f;
    }
    for (int32_t c = 0; c < ports.inputs; ++c) instance->audio(c)[0] = 0.0f;
    instance->run(1);
    for (int32_t c = ports.firstOutput(); c < ports.timePort(); ++c) EXPECT_EQ(instance->audio(c)[0], 0.0f);
}

// NaN from a control port leaves the value as it was (a VST 2 cell takes no
// NaN either); infinities clamp like any value beyond the range.
TEST(Lv2Run, NonFiniteControlValues) {
    const echotest::Settings settings = golden::with(echotest::program(0), echotest::kTime, 1.0f);
    const echotest::Stereo in = echotest::phrase(9600, 48000.0, 0.7f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (int32_t index = 0; index < echotest::kParameterCount; ++index) {
        SCOPED_TRACE(index);
        lv2test::Echo reference(48000.0, settings, 0.0f);
        const echotest::Stereo expected = reference.render(in, 256);
        lv2test::Echo poked(48000.0, settings, 0.0f);
        echotest::Stereo out(in.frames());
        poked.render(in, out, 0, 256);
        poked.set(index, nan);
        for (size_t at = 256; at < in.frames(); at += 256)
            poked.render(in, out, at, std::min(in.frames(), at + 256));
        EXPECT_TRUE(out == expected);

        lv2test::Echo high(48000.0, golden::with(settings, index, inf), 0.0f);
        lv2test::Echo highest(48000.0, golden::with(settings, index, 1e30f), 0.0f);
        EXPECT_TRUE(high.render(in, 256) == highest.render(in, 256));
    }
}

// Time sequences written word by word, sizes as a careless host may claim
// them.
class Atoms {
public:
    explicit Atoms(lv2host::UridMap& map) : map_(map) {}
    template <typename T>
    Atoms& put(T value) {
        const size_t at = bytes_.size();
        bytes_.resize(at + sizeof value);
        std::memcpy(&bytes_[at], &value, sizeof value);
        return *this;
    }
    Atoms& word(uint32_t value) { return put(value); }
    Atoms& atom(uint32_t size, const char* type) { return word(size).word(map_.map(type)); }
    // The sequence's header and its body's (unit, pad).
    Atoms& sequence(uint32_t size) { return atom(size, LV2_ATOM__Sequence).word(0).word(0); }
    Atoms& event(uint32_t size, const char* type) { return word(0).word(0).atom(size, type); }
    Atoms& position() { return word(0).word(map_.map(LV2_TIME__Position)); }
    Atoms& property(const char* key, uint32_t size, const char* type) {
        return word(map_.map(key)).word(0).atom(size, type);
    }
    // Exactly as long as written: a read beyond it is a heap overflow the
    // sanitizers report.
    std::vector<uint8_t> bytes() const { return bytes_; }

private:
    lv2host::UridMap& map_;
    std::vector<uint8_t> bytes_;
};

// Header sizes: a sequence body 8, an event 16, an object body 8, a property 16.
std::vector<uint8_t> badSequence(int which, lv2host::UridMap& map) {
    Atoms a(map);
    const char* bpm = LV2_TIME__beatsPerMinute;
    switch (which) {
        case 0:  // an event header cut short by the sequence's end
            return a.sequence(16).word(0).word(0).bytes();
        case 1:  // an object claiming far more than the sequence holds
            return a.sequence(8 + 16 + 8).event(0x7FFFFFF0, LV2_ATOM__Object).position().bytes();
        case 2:  // a property header cut short by its object's end
            return a.sequence(8 + 16 + 16)
                .event(16, LV2_ATOM__Object)
                .position()
                .word(map.map(bpm))
                .word(0)
                .bytes();
        case 3:  // a tempo whose value lies beyond its object, though inside the sequence
            return a.sequence(8 + 16 + 24 + 8)
                .event(24, LV2_ATOM__Object)
                .position()
                .property(bpm, 4, LV2_ATOM__Float)
                .put(60.0f)
                .word(0)
                .bytes();
        case 4:  // a value size that wraps the walk to the same property forever
            return a.sequence(8 + 16 + 24 + 8)
                .event(32, LV2_ATOM__Object)
                .position()
                .property(LV2_TIME__bar, 0xFFFFFFF0, LV2_ATOM__Long)
                .word(0)
                .word(0)
                .bytes();
        case 5:  // a good tempo, then a property running past the object
            return a.sequence(8 + 16 + 64)
                .event(64, LV2_ATOM__Object)
                .position()
                .property(bpm, 4, LV2_ATOM__Float)
                .put(60.0f)
                .word(0)
                .property(LV2_TIME__bar, 0x7FFFFFF8, LV2_ATOM__Long)
                .word(0)
                .word(0)
                .word(0)
                .word(0)
                .bytes();
        case 6:  // a size that wraps 32-bit padding arithmetic, as the last event
            return a.sequence(8 + 16 + 8).event(0xFFFFFFF9, LV2_ATOM__Object).position().bytes();
        default: return {};
    }
}

struct TimeCase {
    const char* name;
    int which;     // below 0: goodSequence
    double tempo;  // what the host's time comes to after the first block
};

// A broken object next to sound ones: the sound ones still count, and the
// last event's padding may lie beyond the sequence, as the sizes allow.
std::vector<uint8_t> goodSequence(int which, lv2host::UridMap& map) {
    Atoms a(map);
    const char* bpm = LV2_TIME__beatsPerMinute;
    if (which == -1)  // a broken position, then a whole one without padding after its float
        return a.sequence(8 + 16 + 24 + 16 + 28)
            .event(24, LV2_ATOM__Object)
            .position()
            .property(bpm, 0xFFFFFFF0, LV2_ATOM__Float)
            .event(28, LV2_ATOM__Object)
            .position()
            .property(bpm, 4, LV2_ATOM__Float)
            .put(60.0f)
            .bytes();
    // a whole position, then an event cut short
    return a.sequence(8 + 16 + 32 + 8)
        .event(32, LV2_ATOM__Object)
        .position()
        .property(bpm, 8, LV2_ATOM__Double)
        .put(90.0)
        .word(0)
        .word(0)
        .bytes();
}

// The host sends 100 beats per minute, then from the second block on a
// malformed sequence in a buffer of exactly its own length: nothing is read
// beyond any container, nothing hangs, and a malformed position counts as
// never sent, so the tempo stays where it was. Held against the VST 2 plug-in
// told the same tempos.
TEST(Lv2Run, MalformedTimeSequences) {
    const TimeCase cases[] = {
        {"event header beyond the sequence", 0, 100.0},
        {"object beyond the sequence", 1, 100.0},
        {"property header beyond the object", 2, 100.0},
        {"value beyond the object", 3, 100.0},
        {"value size that wraps", 4, 100.0},
        {"property beyond the object after the tempo", 5, 100.0},
        {"event size that wraps", 6, 100.0},
        {"broken position, then a whole one", -1, 60.0},
        {"whole position, then half an event", -2, 90.0},
    };
    const echotest::Settings settings = golden::with(echotest::program(0), echotest::kTime, 1.0f);
    const echotest::Stereo in = echotest::phrase(12000, 48000.0, 0.7f);
    constexpr size_t kBlock = 256;
    for (const TimeCase& c : cases) {
        SCOPED_TRACE(c.name);
        lv2test::Echo lv2(48000.0, settings, 100.0f);
        lv2host::Instance& host = lv2.host();
        std::vector<uint8_t> sequence =
            c.which >= 0 ? badSequence(c.which, host.map()) : goodSequence(c.which, host.map());
        echotest::Echo vst2(48000.0, settings, kBlock);
        vst2.host().setTempo(100.0);
        echotest::Stereo lv2Out(in.frames());
        echotest::Stereo vst2Out(in.frames());
        for (size_t at = 0; at < in.frames(); at += kBlock) {
            if (at == kBlock) {
                host.connect(host.layout().timePort(), sequence.data());
                vst2.host().setTempo(c.tempo);
            }
            lv2.render(in, lv2Out, at, std::min(in.frames(), at + kBlock));
            vst2.render(in, vst2Out, at, std::min(in.frames(), at + kBlock), kBlock);
        }
        EXPECT_TRUE(lv2Out == vst2Out);
    }
}

}  // namespace
