// A glide lands: after a tempo or Time change while the echo runs, the delay
// glides to the new note value and settles on it exactly, so an impulse sent
// once it has settled comes back on the sample where the note's time lies.
// Through both formats, as a host drives each.
#include <gtest/gtest.h>

#include <vector>

#include "echo_rig.h"
#include "lv2_render_rig.h"

namespace {

using echotest::Settings;
using echotest::Stereo;

constexpr double kRate = 48000.0;
// Long enough for every case's glide to settle (the longest, 2 s to the
// 3.05 s cap, within about 1.2 s).
constexpr size_t kSettle = 2 * 48000;

struct Change {
    const char* name;
    double fromTempo;
    double toTempo;
    float fromTime;  // "Time" label index
    float toTime;
    double seconds;  // the new note value, where the echo lands
};

const Change kChanges[] = {
    {"120 to 100 BPM, 1/8D", 120.0, 100.0, 4.0f, 4.0f, 0.45},
    {"100 to 140 BPM, 1/8D", 100.0, 140.0, 4.0f, 4.0f, 0.75 * 60.0 / 140.0},
    {"60 to 30 BPM, 1/2 at the cap", 60.0, 30.0, 8.0f, 8.0f, 3.05},
    {"1/8 to 1/4D at 120 BPM", 120.0, 120.0, 3.0f, 7.0f, 0.75},
    {"1/4D to 1/16 at 90 BPM", 90.0, 90.0, 7.0f, 1.0f, 0.25 * 60.0 / 90.0},
};

size_t firstNonZero(const std::vector<float>& samples) {
    for (size_t i = 0; i < samples.size(); ++i)
        if (samples[i] != 0.0f) return i;
    return samples.size();
}

// Between two samples the tap blends them: the echo starts on the whole
// sample at or before the note's time.
size_t landing(const Change& c) { return static_cast<size_t>(c.seconds * kRate + 1e-6); }

Stereo impulse(const Change& c) {
    Stereo in(landing(c) + 2000);
    in.left[0] = in.right[0] = 1.0f;
    return in;
}

TEST(GlideLanding, ThroughVst2) {
    for (const Change& c : kChanges) {
        SCOPED_TRACE(c.name);
        echotest::Echo echo(kRate, echotest::cleanTap(c.fromTime));
        echo.host().setTempo(c.fromTempo);
        echo.render(Stereo(4800));
        echo.host().setTempo(c.toTempo);
        echo.set(echotest::kTime, c.toTime);
        echo.render(Stereo(kSettle));
        const Stereo out = echo.render(impulse(c));
        EXPECT_EQ(firstNonZero(out.left), landing(c));
        EXPECT_EQ(firstNonZero(out.right), landing(c));
    }
}

TEST(GlideLanding, ThroughLv2) {
    constexpr size_t kBlock = 512;
    for (const Change& c : kChanges) {
        SCOPED_TRACE(c.name);
        lv2test::Echo echo(kRate, echotest::cleanTap(c.fromTime), static_cast<float>(c.fromTempo));
        echo.render(Stereo(4800), kBlock);
        echo.host().sendTempo(static_cast<float>(c.toTempo));
        echo.set(echotest::kTime, c.toTime);
        echo.render(Stereo(kSettle), kBlock);
        const Stereo out = echo.render(impulse(c), kBlock);
        EXPECT_EQ(firstNonZero(out.left), landing(c));
        EXPECT_EQ(firstNonZero(out.right), landing(c));
    }
}

}  // namespace
