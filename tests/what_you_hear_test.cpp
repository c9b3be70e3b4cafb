// What a musician hears from the built plug-in, measured through the host
// with a stated tolerance: Duck lowers the echo under loud playing and lets
// it back with its release, Age darkens the echo and thins its bass, Wobble
// pulls the two sides apart at its two rates, Mix blends the dry and the echo
// each at full level, each repeat returns at 1.2 x Feedback, and Volume
// scales the echoes as well as the dry. Where the echo lands on the beat, the
// dry sound at Mix 0 and the grain of high Age are measured in
// echo_behaviour_test.cpp. The goldens say nothing changed; these say what
// the sound is.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "echo_rig.h"

namespace {

using echotest::Echo;
using echotest::Settings;
using echotest::Stereo;

constexpr double kRate = 48000.0;
constexpr double kPi = 3.14159265358979323846;

size_t at(double seconds) { return static_cast<size_t>(seconds * kRate + 0.5); }

double energy(const std::vector<float>& x, size_t begin, size_t end) {
    double sum = 0.0;
    for (size_t i = begin; i < end; ++i) sum += static_cast<double>(x[i]) * static_cast<double>(x[i]);
    return sum;
}

// Mean power of both sides in dB (full scale square wave 0 dB).
double levelDb(const Stereo& s, size_t begin, size_t end) {
    const double mean =
        (energy(s.left, begin, end) + energy(s.right, begin, end)) / static_cast<double>(2 * (end - begin));
    return 10.0 * std::log10(mean + 1e-30);
}

// One bin of a DFT at any frequency, over [begin, end), for a signal taken
// perSecond times a second.
template <typename Sample>
std::complex<double> bin(const std::vector<Sample>& x, size_t begin, size_t end, double hz,
                         double perSecond = kRate) {
    const std::complex<double> turn = std::polar(1.0, -2.0 * kPi * hz / perSecond);
    std::complex<double> phasor = 1.0;
    std::complex<double> sum = 0.0;
    for (size_t i = begin; i < end; ++i) {
        sum += static_cast<double>(x[i]) * phasor;
        phasor *= turn;
    }
    return sum;
}

// The gain of out against reference over [begin, end), least squares:
// the factor that turns the one into the other.
double gainAgainst(const std::vector<float>& out, const std::vector<float>& reference, size_t begin,
                   size_t end) {
    double cross = 0.0;
    for (size_t i = begin; i < end; ++i)
        cross += static_cast<double>(out[i]) * static_cast<double>(reference[i]);
    return cross / energy(reference, begin, end);
}

// The same sine on both sides for its first sounding frames, then silence;
// from a rotation recurrence (IEEE arithmetic only, the same bits on every
// architecture).
Stereo sine(size_t frames, double hz, float level, size_t sounding) {
    Stereo signal(frames);
    const float turn = static_cast<float>(2.0 * kPi * hz / kRate);
    float s = 0.0f;
    float c = 1.0f;
    for (size_t i = 0; i < sounding && i < frames; ++i) {
        s = s + turn * c;
        c = c - turn * s;
        signal.left[i] = signal.right[i] = level * s;
    }
    return signal;
}

// Duck 100 % lowers the echo to a tenth once the envelope of the input
// reaches half scale: gain 1 - 0.9 x Duck x min(1, 2 x envelope). The
// envelope rises in 3 ms and falls with a 220 ms time constant, so the echo
// comes back that way once the playing stops. A square wave has a constant
// level, so its envelope is that level; the duck gain is the ratio of the
// echo to the same render at Duck 0, which differs only in that gain.
TEST(WhatYouHear, DuckLowersTheEchoUnderLoudInputAndLetsGoWithItsRelease) {
    constexpr double kRelease = 0.22;
    constexpr double kStop = 1.5;  // the input stops; its echo goes on for 1 s
    struct Case {
        float duck;
        float level;
    };
    const Case cases[] = {{100.0f, 0.5f}, {100.0f, 0.2f}, {50.0f, 0.8f}, {35.0f, 0.25f}};
    auto render = [&](float duck, float level) {
        // A square wave with a period of 128 samples, then silence.
        Stereo in(at(2.5));
        for (size_t i = 0; i < at(kStop); ++i) in.left[i] = in.right[i] = (i / 64) % 2 == 0 ? level : -level;
        Settings s = echotest::cleanTap(6.0f);  // "1/4" at 60 BPM: 1 s
        s.duck = duck;
        Echo echo(kRate, s);
        echo.host().setTempo(60.0);
        return echo.render(in);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "Duck " << c.duck << " %, input level " << c.level);
        const Stereo ducked = render(c.duck, c.level);
        const Stereo plain = render(0.0f, c.level);
        auto expected = [&](double afterStop) {
            const double envelope = static_cast<double>(c.level) * std::exp(-afterStop / kRelease);
            const double depth = 0.9 * static_cast<double>(c.duck) * 0.01;
            return 1.0 - depth * std::min(1.0, 2.0 * envelope);
        };
        // One period of the square wave, centred on the moment.
        auto measured = [&](double seconds) {
            const size_t centre = at(seconds);
            return gainAgainst(ducked.left, plain.left, centre - 64, centre + 64);
        };
        EXPECT_NEAR(measured(1.3), expected(0.0), 0.005) << "under the input";
        for (double after : {0.1, 0.22, 0.44, 0.66, 0.9})
            EXPECT_NEAR(measured(kStop + after), expected(after), 0.005)
                << after << " s after the input stopped";
    }
}

// Age closes the echo's low-pass and raises its low cut step by step, while
// the middle stays where it was: darker and thinner, not just quieter. The
// echo of a quiet click (where the saturator is all but linear) is the tap's
// response, and its DFT the tap's gain at each frequency. Above 60 % the
// grain joins in (counted in echo_behaviour_test), whose held steps would
// hide the filters from a click.
TEST(WhatYouHear, AgeDarkensTheEchoAndRaisesItsLowCut) {
    constexpr size_t kSlap = 4320;      // 90 ms
    constexpr size_t kResponse = 8192;  // long past the low cut's decay
    constexpr float kClick = 0.1f;
    const std::vector<double> lows = {30.0, 50.0, 70.0};
    const std::vector<double> highs = {6000.0, 8000.0, 10000.0, 12000.0};
    // Mean power gain over the frequencies, in dB.
    auto gainDb = [](const std::vector<float>& echo, const std::vector<double>& frequencies) {
        double sum = 0.0;
        for (double hz : frequencies) sum += std::norm(bin(echo, kSlap, kSlap + kResponse, hz));
        const double click = static_cast<double>(kClick);
        return 10.0 * std::log10(sum / static_cast<double>(frequencies.size()) / (click * click));
    };
    Stereo in(kSlap + kResponse);
    in.left[0] = in.right[0] = kClick;
    double lastLow = 0.0;
    double lastHigh = 0.0;
    double firstMiddle = 0.0;
    for (float age : {0.0f, 20.0f, 40.0f, 60.0f}) {
        SCOPED_TRACE(testing::Message() << "Age " << age << " %");
        Settings s = echotest::cleanTap(0.0f);
        s.age = age;
        const Stereo out = Echo(kRate, s).render(in);
        const double low = gainDb(out.left, lows);
        const double high = gainDb(out.left, highs);
        const double middle = gainDb(out.left, {1000.0});
        if (age > 0.0f) {
            EXPECT_LT(high, lastHigh - 1.0) << "the highs fall by 1 dB or more";
            EXPECT_LT(low, lastLow - 1.0) << "the lows fall by 1 dB or more";
            EXPECT_NEAR(middle, firstMiddle, 1.0) << "the middle stays";
        } else {
            firstMiddle = middle;
        }
        lastLow = low;
        lastHigh = high;
    }
}

// Wobble moves the left tap one way and the right tap the other, by a slow
// sway at 0.55 Hz (6 ms deep at Wobble 100 %) and a fast flutter at 5.8 Hz
// (0.3 ms), both in proportion to the control. The echo of a steady sine
// carries each side's delay in its phase against the input: taken window by
// window and unwound, it is the delay in samples less a constant.
constexpr double kProbeHz = 1000.0;
constexpr size_t kProbeWindow = 96;  // two periods of the probe
constexpr double kWindowsPerSecond = kRate / static_cast<double>(kProbeWindow);

std::vector<double> delayTrace(const std::vector<float>& in, const std::vector<float>& out, size_t begin,
                               size_t end) {
    const double samplesPerRadian = kRate / (2.0 * kPi * kProbeHz);
    std::vector<double> trace;
    double last = 0.0;
    double unwound = 0.0;
    for (size_t w = begin; w + kProbeWindow <= end; w += kProbeWindow) {
        const double phase = std::arg(bin(in, w, w + kProbeWindow, kProbeHz) *
                                      std::conj(bin(out, w, w + kProbeWindow, kProbeHz)));
        // A window moves the delay by far less than half a period.
        const double step = phase - last;
        unwound += step - 2.0 * kPi * std::round(step / (2.0 * kPi));
        last = phase;
        trace.push_back(unwound * samplesPerRadian);
    }
    return trace;
}

// The strongest sinusoid between lowHz and highHz in a delay trace, through
// a Hann window: its frequency (searched in steps of 0.5 %) and amplitude.
struct Component {
    double hz;
    double amplitude;
};
Component strongest(const std::vector<double>& trace, double lowHz, double highHz) {
    const size_t n = trace.size();
    double mean = 0.0;
    for (double x : trace) mean += x;
    mean /= static_cast<double>(n);
    std::vector<double> windowed(n);
    double weights = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double hann =
            0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(i) / static_cast<double>(n - 1));
        windowed[i] = hann * (trace[i] - mean);
        weights += hann;
    }
    Component best{0.0, 0.0};
    for (double hz = lowHz; hz <= highHz; hz *= 1.005) {
        const double amplitude = 2.0 * std::abs(bin(windowed, 0, n, hz, kWindowsPerSecond)) / weights;
        if (amplitude > best.amplitude) best = {hz, amplitude};
    }
    return best;
}

double correlation(const std::vector<double>& a, const std::vector<double>& b) {
    const size_t n = a.size();
    double meanA = 0.0;
    double meanB = 0.0;
    for (size_t i = 0; i < n; ++i) {
        meanA += a[i] / static_cast<double>(n);
        meanB += b[i] / static_cast<double>(n);
    }
    double ab = 0.0;
    double aa = 0.0;
    double bb = 0.0;
    for (size_t i = 0; i < n; ++i) {
        ab += (a[i] - meanA) * (b[i] - meanB);
        aa += (a[i] - meanA) * (a[i] - meanA);
        bb += (b[i] - meanB) * (b[i] - meanB);
    }
    return ab / std::sqrt(aa * bb);
}

TEST(WhatYouHear, WobbleSwaysTheSidesApartAtItsTwoRates) {
    constexpr double kSlowHz = 0.55;
    constexpr double kFastHz = 5.8;
    constexpr double kSlowDepth = 0.006 * kRate;  // samples at Wobble 100 %
    constexpr double kFastDepth = 0.0003 * kRate;
    // Each wobble is two parabolas a period, whose fundamental is 32 / pi^3
    // of their peak.
    const double fundamental = 32.0 / (kPi * kPi * kPi);
    // Past the echo's arrival, two slow periods.
    const size_t begin = at(0.2);
    const size_t end = at(3.9);
    const Stereo in = sine(end, kProbeHz, 0.25f, end);
    for (float wobble : {0.0f, 50.0f, 100.0f}) {
        SCOPED_TRACE(testing::Message() << "Wobble " << wobble << " %");
        Settings s = echotest::cleanTap(0.0f);
        s.wobble = wobble;
        const Stereo out = Echo(kRate, s).render(in);
        const std::vector<double> left = delayTrace(in.left, out.left, begin, end);
        const std::vector<double> right = delayTrace(in.right, out.right, begin, end);
        std::vector<double> apart(left.size());
        for (size_t i = 0; i < left.size(); ++i) apart[i] = 0.5 * (left[i] - right[i]);
        const Component slow = strongest(apart, 0.3, 1.0);
        const Component fast = strongest(apart, 3.0, 10.0);
        if (wobble == 0.0f) {
            EXPECT_LT(slow.amplitude, 0.01);
            EXPECT_LT(fast.amplitude, 0.01);
            continue;
        }
        EXPECT_LT(correlation(left, right), -0.999) << "the sides move in opposite directions";
        EXPECT_NEAR(slow.hz, kSlowHz, 0.01 * kSlowHz);
        EXPECT_NEAR(fast.hz, kFastHz, 0.01 * kFastHz);
        const double w = static_cast<double>(wobble) * 0.01;
        EXPECT_NEAR(slow.amplitude, fundamental * w * kSlowDepth, 0.02 * fundamental * w * kSlowDepth);
        EXPECT_NEAR(fast.amplitude, fundamental * w * kFastDepth, 0.02 * fundamental * w * kFastDepth);
    }
}

// Mix 0 % is the dry sound alone, 50 % the dry and the echo each at full
// level, 100 % the echo alone. A noise burst shorter than the "Slap" delay
// sounds dry first, then as its echo, so each is heard on its own.
TEST(WhatYouHear, MixBlendsTheDryAndTheEchoEachAtFullLevel) {
    constexpr size_t kSlap = 4320;
    constexpr size_t kBurst = 2000;
    Stereo in(2 * kSlap);
    kzuhost::Noise noise(17);
    for (size_t i = 0; i < kBurst; ++i) in.left[i] = in.right[i] = noise.next(0.5f);
    auto render = [&](float mix) {
        Settings s = echotest::cleanTap(0.0f);
        s.mix = mix;
        return Echo(kRate, s).render(in);
    };
    const double dryDb = levelDb(in, 0, kSlap);
    const double echoDb = levelDb(render(100.0f), kSlap, 2 * kSlap);
    // The echo at Mix 100 %: the burst through the tap's filters, whose
    // low-pass takes 2 dB off white noise at Age 0.
    EXPECT_NEAR(echoDb, dryDb - 2.0, 1.0);
    struct Case {
        float mix;
        bool dry;
        bool echo;
    };
    const Case cases[] = {{0.0f, true, false}, {50.0f, true, true}, {100.0f, false, true}};
    constexpr double kSilent = -200.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "Mix " << c.mix << " %");
        const Stereo out = render(c.mix);
        const double dry = levelDb(out, 0, kSlap);
        const double echo = levelDb(out, kSlap, 2 * kSlap);
        if (c.dry)
            EXPECT_NEAR(dry, dryDb, 0.001);
        else
            EXPECT_LT(dry, kSilent);
        if (c.echo)
            EXPECT_NEAR(echo, echoDb, 0.001);
        else
            EXPECT_LT(echo, kSilent);
    }
}

// The two taps each return 0.6 of their signal to the line, so each repeat
// comes back 1.2 x Feedback as loud as the one before: softer below 83 %,
// louder above. A quiet 500 Hz burst keeps the saturator all but linear and
// the filters' loss at Age 0 under 0.1 dB a pass; 0.15 dB is 1.7 %.
TEST(WhatYouHear, EachRepeatReturnsAtOnePointTwoTimesFeedback) {
    constexpr size_t kDelay = 6000;  // "1/16" at 120 BPM
    constexpr size_t kBurst = 960;   // ten periods
    constexpr double kTolerance = 0.15;
    const Stereo in = sine(6 * kDelay, 500.0, 0.02f, kBurst);
    const double inDb = levelDb(in, 0, kDelay);
    for (float feedback : {20.0f, 50.0f, 80.0f, 100.0f, 110.0f}) {
        SCOPED_TRACE(testing::Message() << "Feedback " << feedback << " %");
        Settings s = echotest::cleanTap(1.0f);
        s.feedback = feedback;
        Echo echo(kRate, s);
        echo.host().setTempo(120.0);
        const Stereo out = echo.render(in);
        // Repeat k sounds from k delays on.
        auto repeatDb = [&](size_t k) { return levelDb(out, k * kDelay, (k + 1) * kDelay); };
        EXPECT_NEAR(repeatDb(1), inDb, kTolerance) << "the first echo";
        const double expected = 20.0 * std::log10(1.2 * static_cast<double>(feedback) * 0.01);
        for (size_t k = 1; k < 5; ++k)
            EXPECT_NEAR(repeatDb(k + 1) - repeatDb(k), expected, kTolerance) << "repeat " << k + 1;
    }
}

// Volume scales everything that comes out, the echoes as well as the dry,
// by exactly its dB. (The dry sound alone at Mix 0 % is in
// echo_behaviour_test.)
TEST(WhatYouHear, VolumeScalesTheEchoesAsWellAsTheDry) {
    const size_t frames = at(0.6);
    const Stereo in = sine(frames, 440.0, 0.3f, frames);
    for (float mix : {50.0f, 100.0f}) {
        auto render = [&](float volume) {
            Settings s;  // the default sound: echoes, wobble, duck and all
            s.mix = mix;
            s.volume = volume;
            return Echo(kRate, s).render(in);
        };
        // Past the first echo's arrival (0.45 s at 120 BPM).
        const double unityDb = levelDb(render(0.0f), at(0.46), frames);
        for (float volume : {-24.0f, -12.0f, 6.0f}) {
            SCOPED_TRACE(testing::Message() << "Mix " << mix << " %, Volume " << volume << " dB");
            EXPECT_NEAR(levelDb(render(volume), at(0.46), frames) - unityDb, static_cast<double>(volume),
                        0.001);
        }
    }
}

}  // namespace
