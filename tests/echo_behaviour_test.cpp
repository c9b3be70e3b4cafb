// What a host hears from the built plug-in: where the echo lands, what the
// mix, wobble and lo-fi stages do, that the loop stays bounded and clean, and
// that the way the host hands over its buffers never changes a bit.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "echo_rig.h"

namespace {

using echotest::Echo;
using echotest::Settings;
using echotest::Stereo;

constexpr double kRate = 48000.0;

using echotest::cleanTap;

size_t firstNonZero(const std::vector<float>& samples) {
    for (size_t i = 0; i < samples.size(); ++i)
        if (samples[i] != 0.0f) return i;
    return samples.size();
}

float peak(const std::vector<float>& samples, size_t begin, size_t end) {
    float largest = 0.0f;
    for (size_t i = begin; i < end && i < samples.size(); ++i)
        largest = std::max(largest, std::fabs(samples[i]));
    return largest;
}

TEST(EchoBehaviour, ImpulseEchoesExactlyOnceAfterTheSettledDelay) {
    // "1/16" at 120 beats per minute and 48 kHz: 6000 samples, a whole number.
    constexpr size_t kDelay = 6000;
    constexpr size_t kAt = 100;
    Echo echo(kRate, cleanTap(1.0f));
    echo.host().setTempo(120.0);
    Stereo in(3 * kDelay);
    in.left[kAt] = 1.0f;
    in.right[kAt] = 1.0f;
    const Stereo out = echo.render(in);

    EXPECT_EQ(firstNonZero(out.left), kAt + kDelay);
    EXPECT_EQ(firstNonZero(out.right), kAt + kDelay);
    const float echoPeak = peak(out.left, kAt + kDelay, kAt + kDelay + 200);
    EXPECT_GT(echoPeak, 0.1f);
    // No second echo: what is left one delay later is the filters' dying tail.
    EXPECT_LT(peak(out.left, kAt + 2 * kDelay - 50, kAt + 2 * kDelay + 500), echoPeak * 1e-6f);
}

TEST(EchoBehaviour, HostTempoMovesTheDelayAndNonsenseTempoFallsBackTo120) {
    const Stereo in = echotest::phrase(9000, kRate);
    auto renderAt = [&](bool hasTempo, double tempo) {
        Echo echo(kRate, cleanTap(1.0f));
        if (hasTempo) echo.host().setTempo(tempo);
        return echo.render(in, 256);
    };
    const Stereo at120 = renderAt(true, 120.0);
    struct Case {
        const char* name;
        bool hasTempo;
        double tempo;
    };
    const Case fallbacks[] = {
        {"no time info", false, 0.0},
        {"0", true, 0.0},
        {"1", true, 1.0},
        {"999", true, 999.0},
        {"-120", true, -120.0},
        {"NaN", true, std::numeric_limits<double>::quiet_NaN()},
    };
    for (const Case& c : fallbacks) EXPECT_TRUE(renderAt(c.hasTempo, c.tempo) == at120) << c.name;
    EXPECT_FALSE(renderAt(true, 100.0) == at120);
    EXPECT_FALSE(renderAt(true, 998.0) == at120);
}

TEST(EchoBehaviour, SlapIgnoresTheTempo) {
    const Stereo in = echotest::phrase(9000, kRate);
    auto renderAt = [&](double tempo) {
        Settings s;
        s.time = 0.0f;
        Echo echo(kRate, s);
        echo.host().setTempo(tempo);
        return echo.render(in, 256);
    };
    const Stereo at120 = renderAt(120.0);
    for (double tempo : {30.0, 60.0, 100.0, 180.0, 998.0}) EXPECT_TRUE(renderAt(tempo) == at120) << tempo;
}

TEST(EchoBehaviour, FirstEchoAfterAResetLandsOnTheNoteValue) {
    // An impulse in the very first block after switching on, and right after
    // a program change mid-stream, comes back one note value of the host's
    // tempo later: no glide in from the delay of 120 BPM. "Slap" is 90 ms at
    // any tempo, and a note longer than 3.05 s is cut to that. Between two
    // samples the tap blends them, so the echo starts to the sample at the
    // whole sample at or before the note's time.
    struct Case {
        double tempo;
        float time;      // "Time" label index
        double seconds;  // where its echo lands
    };
    const Case cases[] = {
        {60.0, 1.0f, 0.25},  {100.0, 4.0f, 0.45}, {100.0, 6.0f, 0.6},  {174.0, 6.0f, 60.0 / 174.0},
        {240.0, 6.0f, 0.25}, {300.0, 3.0f, 0.1},  {120.0, 6.0f, 0.5},  {60.0, 8.0f, 2.0},
        {39.0, 8.0f, 3.05},  {30.0, 8.0f, 3.05},  {137.0, 0.0f, 0.09}, {90.0, 2.0f, 0.33333 * 60.0 / 90.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tempo << " BPM, label " << c.time);
        const size_t expected = static_cast<size_t>(c.seconds * kRate + 1e-6);
        Stereo in(expected + 2000);
        in.left[0] = in.right[0] = 1.0f;

        Echo switchedOn(kRate, cleanTap(c.time));
        switchedOn.host().setTempo(c.tempo);
        const Stereo out = switchedOn.render(in);
        EXPECT_EQ(firstNonZero(out.left), expected) << "after switching on";
        EXPECT_EQ(firstNonZero(out.right), expected) << "after switching on";

        Echo changed(kRate, cleanTap(c.time));
        changed.host().setTempo(c.tempo);
        changed.render(Stereo(2048));
        changed.host().setProgram(1);  // the reset comes with the next block
        changed.set(cleanTap(c.time));
        EXPECT_EQ(firstNonZero(changed.render(in).left), expected) << "after a program change";
    }
}

TEST(EchoBehaviour, TimeAndTempoChangesGlideWhileResetJumps) {
    // From "1/16" (6000 samples at 120 BPM) to twice as long: an impulse sent
    // right after the change comes back somewhere in between.
    constexpr size_t kFrames = 14000;
    Stereo in(kFrames);
    in.left[0] = in.right[0] = 1.0f;
    struct Change {
        const char* name;
        void (*apply)(Echo&);
    };
    const Change changes[] = {
        {"Time to 1/8", [](Echo& echo) { echo.set(echotest::kTime, 3.0f); }},
        {"tempo to 60", [](Echo& echo) { echo.host().setTempo(60.0); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        Echo gliding(kRate, cleanTap(1.0f));
        gliding.host().setTempo(120.0);
        gliding.render(Stereo(512));
        change.apply(gliding);
        const size_t glided = firstNonZero(gliding.render(in).left);
        EXPECT_GT(glided, 6000u);
        EXPECT_LT(glided, 12000u);

        Echo jumping(kRate, cleanTap(1.0f));
        jumping.host().setTempo(120.0);
        jumping.render(Stereo(512));
        change.apply(jumping);
        jumping.host().resume();  // resets: no glide
        EXPECT_EQ(firstNonZero(jumping.render(in).left), 12000u);
    }
}

TEST(EchoBehaviour, MixZeroIsTheDryInputTimesTheVolume) {
    for (float volume : {0.0f, -24.0f, -6.5f, 6.0f}) {
        SCOPED_TRACE(volume);
        Settings s = echotest::program(4);  // loud loop, so echoes would show
        s.mix = 0.0f;
        s.volume = volume;
        Echo echo(kRate, s);
        Stereo in = echotest::noise(20000, 0.9f, 3);
        in.left[0] = 1.0f;  // out[0] is then the gain itself
        const Stereo out = echo.render(in);
        const float gain = out.left[0];
        EXPECT_NEAR(gain, std::pow(10.0, static_cast<double>(volume) / 20.0),
                    2e-6 * static_cast<double>(gain));
        for (size_t i = 0; i < in.frames(); ++i) {
            ASSERT_EQ(out.left[i], in.left[i] * gain) << i;
            ASSERT_EQ(out.right[i], in.right[i] * gain) << i;
        }
    }
}

TEST(EchoBehaviour, WobbleZeroReadsBothTapsAtTheSamePlace) {
    // Different inputs left and right, wet only: the outputs are the taps.
    Settings s = echotest::program(2);
    s.mix = 100.0f;
    s.age = 100.0f;
    s.feedback = 110.0f;
    s.time = 0.0f;
    s.wobble = 0.0f;
    const Stereo in = echotest::noise(12000, 0.8f, 11);
    const Stereo out = Echo(kRate, s).render(in);
    size_t sounding = 0;
    for (size_t i = 0; i < out.frames(); ++i) {
        ASSERT_EQ(out.left[i], out.right[i]) << i;
        sounding += out.left[i] != 0.0f;
    }
    EXPECT_GT(sounding, 5000u);

    s.wobble = 1.0f;  // and the check can tell when they part
    const Stereo apart = Echo(kRate, s).render(in);
    EXPECT_NE(apart.left, apart.right);
}

TEST(EchoBehaviour, SilenceInGivesExactSilenceOutAfterReset) {
    Settings hot = echotest::program(4);
    hot.feedback = 110.0f;
    hot.age = 100.0f;
    hot.wobble = 100.0f;
    hot.duck = 100.0f;
    hot.volume = 6.0f;
    const Settings cases[] = {echotest::program(0), echotest::program(2), echotest::program(3), hot};
    const Stereo silence(6000);
    const Stereo loud = echotest::noise(6000, 1.0f, 5);
    for (const Settings& s : cases) {
        SCOPED_TRACE(s.age);
        Echo echo(kRate, s);
        Stereo out = echo.render(silence);
        EXPECT_EQ(peak(out.left, 0, out.frames()) + peak(out.right, 0, out.frames()), 0.0f);

        // Loud history, then a reset by switching on and by a program change.
        for (int way = 0; way < 2; ++way) {
            echo.render(loud);
            if (way == 0)
                echo.host().resume();
            else
                echo.host().setProgram(4);
            out = echo.render(silence);
            EXPECT_EQ(peak(out.left, 0, out.frames()) + peak(out.right, 0, out.frames()), 0.0f)
                << (way == 0 ? "after switching on" : "after a program change");
        }
    }
}

TEST(EchoBehaviour, ABadInputSampleNeverLingers) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        float feedback;
        float duck;
        size_t at;      // where the NaN goes in; the infinity follows
        size_t rejoin;  // from here on the render equals the clean one
    };
    constexpr size_t kNever = std::numeric_limits<size_t>::max();
    // The line drops a bad sample whole, with that sample's share of the
    // loop, so the loop content only matches the clean render when that share
    // is zero: no feedback, or an empty line at the start. The envelope
    // restarts from 0 rather than from its level, which is the clean
    // render's level only from silence; mid-signal it needs a while to merge.
    const Case cases[] = {
        {"mid-signal, Duck 0", 0.0f, 0.0f, 3000, 3002},
        {"mid-signal, Duck 100", 0.0f, 100.0f, 3000, 48000},
        {"from silence, Duck 100", 0.0f, 100.0f, 0, 2},
        {"from silence, Feedback 110, Duck 35", 110.0f, 35.0f, 0, 2},
        {"mid-signal, Feedback 110, Duck 35", 110.0f, 35.0f, 3000, kNever},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings s = echotest::program(4);
        s.time = 0.0f;
        s.feedback = c.feedback;
        s.duck = c.duck;
        Stereo clean = echotest::noise(64000, 0.7f, 21);
        clean.left[c.at] = clean.right[c.at] = 0.0f;
        clean.left[c.at + 1] = clean.right[c.at + 1] = 0.0f;
        Stereo bad = clean;
        bad.left[c.at] = nan;
        bad.right[c.at + 1] = inf;
        const Stereo expected = Echo(kRate, s).render(clean, 64);
        const Stereo out = Echo(kRate, s).render(bad, 64);
        for (size_t i = c.at + 2; i < out.frames(); ++i) {
            ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i])) << i;
            if (i < c.rejoin) continue;
            ASSERT_EQ(out.left[i], expected.left[i]) << i;
            ASSERT_EQ(out.right[i], expected.right[i]) << i;
        }
    }
}

TEST(EchoBehaviour, FullFeedbackWithFullScaleInputStaysBounded) {
    // Wet only at unity volume, Duck 0: the output is the wet signal, which
    // the saturator holds within 1/drive (plus half a lo-fi step when held).
    struct Case {
        float age;
        float drive;
        float halfStep;
    };
    const Case cases[] = {{0.0f, 1.0f, 0.0f}, {80.0f, 1.96f, 1.0f / 8192.0f}, {100.0f, 2.2f, 1.0f / 1024.0f}};
    // Two minutes per case natively; the builds agree bit for bit (golden
    // renders), so under emulation, 150 times slower, 20 seconds suffice.
    const size_t seconds = std::string(KZU_TARGET_ARCH) == "x86_64" ? 120 : 20;
    constexpr int32_t kBlock = 4096;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.age);
        Settings s;
        s.time = 6.0f;
        s.feedback = 110.0f;
        s.mix = 100.0f;
        s.age = c.age;
        s.wobble = 100.0f;
        s.duck = 0.0f;
        Echo echo(kRate, s);
        const float bound = 1.0f / c.drive + c.halfStep + 1e-6f;
        const Stereo in = echotest::noise(static_cast<size_t>(kRate), 1.0f, 31);
        Stereo out(in.frames());
        float largest = 0.0f;
        for (size_t second = 0; second < seconds; ++second) {
            echo.render(in, out, kBlock);
            bool finite = true;
            for (size_t i = 0; i < out.frames(); ++i) {
                finite &= std::isfinite(out.left[i]) & std::isfinite(out.right[i]);
                largest = std::max(largest, std::max(std::fabs(out.left[i]), std::fabs(out.right[i])));
            }
            ASSERT_TRUE(finite) << "in second " << second;
            ASSERT_LE(largest, bound) << "by second " << second;
        }
        EXPECT_GT(largest, 0.9f * bound);  // the loop really is driven into the clamp
    }
}

TEST(EchoBehaviour, LoFiHoldsOnlyAboveSixtyPercentAge) {
    // Wet only, unity, Duck 0: the output is the held wet signal. Noise
    // changes it almost every time a new value is taken.
    struct Case {
        float age;
        size_t maximumChanges;  // per second at 44.1 kHz
        size_t minimumChanges;
        size_t maximumDistinct;
    };
    const Case cases[] = {
        {100.0f, 14001, 13000, 1025}, {80.0f, 20001, 18500, 8193},  {61.0f, 25701, 25000, 25701},
        {60.0f, 44100, 43000, 44100}, {30.0f, 44100, 43000, 44100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.age);
        Settings s;
        s.time = 0.0f;
        s.feedback = 50.0f;
        s.mix = 100.0f;
        s.age = c.age;
        s.duck = 0.0f;
        Echo echo(44100.0, s);
        const Stereo in = echotest::noise(2 * 44100, 0.8f, 41);
        const Stereo out = echo.render(in);
        size_t changes = 0;
        std::set<float> distinct;
        for (size_t i = 44100; i < out.frames(); ++i) {
            changes += out.left[i] != out.left[i - 1];
            distinct.insert(out.left[i]);
        }
        EXPECT_LE(changes, c.maximumChanges);
        EXPECT_GE(changes, c.minimumChanges);
        EXPECT_LE(distinct.size(), c.maximumDistinct);
    }
}

TEST(EchoBehaviour, LoFiSwitchedOnAgainTakesAFreshValue) {
    // Loud echoes through the grain, then Age 0 until the line has forgotten
    // them, then Age 100 again: the first samples are the silence the line
    // now holds, not a value held when the grain was last on (a click).
    Settings s = cleanTap(1.0f);
    s.age = 100.0f;
    Echo echo(kRate, s);
    echo.render(echotest::noise(24000, 0.8f, 7));
    echo.set(echotest::kAge, 0.0f);
    echo.render(Stereo(4 * 48000));
    echo.set(echotest::kAge, 100.0f);
    const Stereo out = echo.render(Stereo(512));
    EXPECT_EQ(peak(out.left, 0, 512), 0.0f);
    EXPECT_EQ(peak(out.right, 0, 512), 0.0f);
}

TEST(EchoBehaviour, InPlaceBuffersGiveTheSameBits) {
    const Settings s = echotest::program(2);
    const Stereo in = echotest::phrase(20000, kRate, 0.9f);
    const Stereo separate = Echo(kRate, s).render(in, 333);
    struct Case {
        const char* name;
        bool swapped;  // outputs cross over to the other side's input
    };
    for (const Case c : {Case{"same sides", false}, Case{"crossed", true}}) {
        SCOPED_TRACE(c.name);
        Stereo shared = in;
        Echo echo(kRate, s);
        for (size_t at = 0; at < shared.frames(); at += 333) {
            const int32_t frames = static_cast<int32_t>(std::min<size_t>(333, shared.frames() - at));
            float* inputs[2] = {&shared.left[at], &shared.right[at]};
            float* outputs[2] = {inputs[c.swapped ? 1 : 0], inputs[c.swapped ? 0 : 1]};
            echo.host().processReplacing(inputs, outputs, frames);
        }
        if (c.swapped) std::swap(shared.left, shared.right);
        EXPECT_TRUE(shared == separate);
    }
}

TEST(EchoBehaviour, MissingChannelsReadAsSilenceAndAreSkipped) {
    // A loud first block fills the loop; the second block's channels are
    // then taken away one way or another.
    constexpr int32_t kBlock = 4096;
    const Settings s = echotest::program(3);
    const Stereo in = echotest::noise(2 * kBlock, 0.8f, 13);
    struct Case {
        const char* name;
        bool noInputs;
        bool noLeftIn, noRightIn, noLeftOut, noRightOut;
    };
    const Case cases[] = {
        {"no input array", true, false, false, false, false},
        {"no left input", false, true, false, false, false},
        {"no right input", false, false, true, false, false},
        {"no left output", false, false, false, true, false},
        {"no right output", false, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stereo silenced = in;
        for (size_t i = kBlock; i < silenced.frames(); ++i) {
            if (c.noInputs || c.noLeftIn) silenced.left[i] = 0.0f;
            if (c.noInputs || c.noRightIn) silenced.right[i] = 0.0f;
        }
        const Stereo expected = Echo(kRate, s).render(silenced, kBlock);

        Echo echo(kRate, s);
        Stereo out(in.frames());
        echo.render(in, out, 0, kBlock, kBlock);
        out.left.assign(out.frames(), 7.0f);  // what a skipped channel keeps
        out.right.assign(out.frames(), 7.0f);
        float* inputs[2] = {c.noLeftIn ? nullptr : const_cast<float*>(&in.left[kBlock]),
                            c.noRightIn ? nullptr : const_cast<float*>(&in.right[kBlock])};
        float* outputs[2] = {c.noLeftOut ? nullptr : &out.left[kBlock],
                             c.noRightOut ? nullptr : &out.right[kBlock]};
        echo.host().processReplacing(c.noInputs ? nullptr : inputs, outputs, kBlock);
        for (size_t i = kBlock; i < out.frames(); ++i) {
            ASSERT_EQ(out.left[i], c.noLeftOut ? 7.0f : expected.left[i]) << i;
            ASSERT_EQ(out.right[i], c.noRightOut ? 7.0f : expected.right[i]) << i;
        }
    }
}

TEST(EchoBehaviour, BlockSizeNeverChangesABit) {
    Settings s = echotest::program(4);
    s.age = 90.0f;
    const Stereo in = echotest::phrase(24000, kRate, 0.9f);
    auto renderWith = [&](int32_t block) {
        Echo echo(kRate, s);
        echo.host().setTempo(100.0);
        return echo.render(in, block);
    };
    const Stereo reference = renderWith(512);
    for (int32_t block : {1, 7, 64, 333, 4096}) EXPECT_TRUE(renderWith(block) == reference) << block;
}

}  // namespace
