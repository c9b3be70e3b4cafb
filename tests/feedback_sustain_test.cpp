// How long the loop keeps an echo alive. The two taps each return 0.6 of
// their signal, so the loop's gain is 1.2 x Feedback: with no Wobble the
// trail stops dying away from about 83 %, and Wobble, which pulls the taps
// apart, mostly makes it die away again. Half a minute of audio per case, so it
// carries the ctest label "long" and runs natively only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "echo_rig.h"

namespace {

using echotest::Echo;
using echotest::Settings;
using echotest::Stereo;

constexpr double kRate = 48000.0;

double rms(const Stereo& sound, double fromSeconds, double toSeconds) {
    const size_t begin = static_cast<size_t>(fromSeconds * kRate);
    const size_t end = static_cast<size_t>(toSeconds * kRate);
    double sum = 0.0;
    for (size_t i = begin; i < end; ++i) {
        const double left = sound.left[i];
        const double right = sound.right[i];
        sum += left * left + right * right;
    }
    return std::sqrt(sum / static_cast<double>(2 * (end - begin)));
}

// A short noise burst, then silence: only the loop keeps anything going.
Stereo trail(const Settings& settings, double seconds) {
    Stereo in(static_cast<size_t>(seconds * kRate));
    const Stereo burst = echotest::noise(static_cast<size_t>(0.3 * kRate), 0.5f, 5);
    std::copy(burst.left.begin(), burst.left.end(), in.left.begin());
    std::copy(burst.right.begin(), burst.right.end(), in.right.begin());
    Echo echo(kRate, settings);
    echo.host().setTempo(100.0);
    return echo.render(in);
}

Settings with(float feedback, float wobble, float age) {
    Settings s;  // "1/8D", Mix 40 %, Duck 35 %
    s.feedback = feedback;
    s.wobble = wobble;
    s.age = age;
    return s;
}

// At 100 BPM ("1/8D" is 0.45 s).
TEST(FeedbackSustain, TheTrailHoldsFromAbout83PercentWithLittleWobble) {
    enum class Trail { DiesAway, Holds, Grows };
    struct Case {
        const char* name;
        Settings settings;
        Trail trail;
    } const cases[] = {
        {"84 %, no Wobble, Age 0", with(84.0f, 0.0f, 0.0f), Trail::Holds},
        {"80 %, no Wobble, Age 0", with(80.0f, 0.0f, 0.0f), Trail::DiesAway},
        // Louder after half a minute than after five seconds.
        {"90 %, no Wobble, Age 50 %", with(90.0f, 0.0f, 50.0f), Trail::Grows},
        {"90 %, Wobble 5 %", with(90.0f, 5.0f, 50.0f), Trail::DiesAway},
        // Past 100 % a wobbling trail can still hold at some tempos.
        {"110 %, Wobble 50 %", with(110.0f, 50.0f, 50.0f), Trail::Holds},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Stereo out = trail(c.settings, 30.0);
        const double early = rms(out, 5.0, 6.0);
        const double late = rms(out, 29.0, 30.0);
        ASSERT_GT(early, 1e-3) << "the trail is there to begin with";
        switch (c.trail) {
            case Trail::Grows: EXPECT_GT(late, 1.2 * early) << "late " << late << ", early " << early; break;
            case Trail::Holds:
                EXPECT_GT(late, 0.5 * early) << "late " << late << ", early " << early;
                EXPECT_GT(late, 0.01);
                break;
            case Trail::DiesAway:
                EXPECT_LT(late, 0.1 * early) << "late " << late << ", early " << early;
                break;
        }
    }
}

double peakDecibels(const Stereo& sound, double fromSeconds, double toSeconds) {
    float largest = 0.0f;
    for (size_t i = static_cast<size_t>(fromSeconds * kRate); i < static_cast<size_t>(toSeconds * kRate); ++i)
        largest = std::max({largest, std::fabs(sound.left[i]), std::fabs(sound.right[i])});
    return 20.0 * std::log10(static_cast<double>(largest));
}

// "Tovi Slap": a short burst comes back once clearly, and each further
// repeat about 18 dB quieter than the one before.
TEST(FeedbackSustain, SlapRepeatsOnceClearlyThenEighteenDecibelsDownEachTime) {
    Stereo in(static_cast<size_t>(1.0 * kRate));
    const Stereo burst = echotest::noise(static_cast<size_t>(0.01 * kRate), 0.5f, 5);
    std::copy(burst.left.begin(), burst.left.end(), in.left.begin());
    std::copy(burst.right.begin(), burst.right.end(), in.right.begin());
    Echo echo(kRate, echotest::program(3));
    echo.host().setTempo(100.0);
    const Stereo out = echo.render(in);
    // Wobble moves the 90 ms taps by a few milliseconds.
    double repeats[4];
    for (int k = 1; k <= 4; ++k) repeats[k - 1] = peakDecibels(out, 0.09 * k - 0.01, 0.09 * k + 0.02);
    EXPECT_GT(repeats[0], -20.0) << "the slapback is clear";
    for (int k = 1; k < 4; ++k) {
        SCOPED_TRACE(testing::Message() << "repeat " << k + 1);
        EXPECT_GT(repeats[k - 1] - repeats[k], 14.0);
        EXPECT_LT(repeats[k - 1] - repeats[k], 22.0);
    }
}

// "Tovi Dub Out": 90 % feedback, but its 60 % Wobble lets the trail fade.
TEST(FeedbackSustain, DubOutRingsOutWithinTwentySeconds) {
    const Stereo out = trail(echotest::program(4), 20.0);
    EXPECT_GT(rms(out, 4.0, 5.0), 1e-4);
    EXPECT_LT(rms(out, 19.0, 20.0), 1e-4);  // -80 dBFS
}

}  // namespace
