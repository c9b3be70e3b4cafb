// What clears the echo engine's history: an impulse is in the "Slap"
// program's delay line, then a state change arrives before its echo is out.
#include "echo_history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "built_plugin_fixture.h"
#include "echo_rig.h"

namespace {

class EchoHistory : public BuiltPluginTest {};

// The reset that a program change or an accepted chunk asks for comes with
// the next block; a refused chunk changes nothing, so the echo still sounds.
TEST_F(EchoHistory, ClearedByProgramChangesAndAcceptedChunksOnly) {
    struct Case {
        const char* what;
        std::function<void(kzuhost::Instance&)> change;
        bool cleared;
    };
    const Case cases[] = {
        {"no change", [](kzuhost::Instance&) {}, false},
        {"program change", [](kzuhost::Instance& i) { i.setProgram(3); }, true},
        {"accepted chunk", [](kzuhost::Instance& i) { ASSERT_TRUE(i.setChunk(i.getChunk())); }, true},
        {"refused chunk",
         [](kzuhost::Instance& i) {
             std::vector<uint8_t> chunk = i.getChunk();
             chunk.resize(90);  // inside the sixth entry
             ASSERT_FALSE(i.setChunk(chunk));
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto instance = create();
        ASSERT_NE(instance, nullptr);
        kzutest::primeWithImpulse(*instance);
        c.change(*instance);
        if (c.cleared) {
            EXPECT_EQ(kzutest::echoEnergy(*instance), 0.0);
        } else {
            EXPECT_GT(kzutest::echoEnergy(*instance), 1e-6);
        }
    }
}

// A reset forgets the whole line, however loud and however far back: with
// the line full of loud noise, a reset, the longest delay and the widest
// wobble (whose taps reach the line's far end), silent input gives silence
// until the line has been written all the way round again, at any block size.
TEST(LineForgetting, ResetForgetsAFullLoudLineAtTheLongestDelay) {
    constexpr double kRate = 8000.0;
    const size_t lineFrames = static_cast<size_t>(3.2 * kRate);
    echotest::Settings longest;
    longest.time = 8.0f;  // "1/2", at 30 BPM past the 3.05 s cap
    longest.feedback = 100.0f;
    longest.mix = 100.0f;
    longest.wobble = 100.0f;
    longest.duck = 0.0f;
    struct Event {
        const char* name;
        std::function<void(echotest::Echo&)> apply;
    };
    const Event events[] = {
        {"program change", [](echotest::Echo& e) { e.host().setProgram(3); }},
        {"accepted chunk", [](echotest::Echo& e) { ASSERT_TRUE(e.host().setChunk(e.host().getChunk())); }},
        {"switched off and on",
         [](echotest::Echo& e) {
             e.host().suspend();
             e.host().resume();
         }},
    };
    for (const int32_t block : {1, 32, 64, 333, 4096}) {
        for (const Event& event : events) {
            SCOPED_TRACE(testing::Message() << event.name << ", block " << block);
            echotest::Echo echo(kRate, longest, block);
            echo.host().setTempo(30.0);
            echo.render(echotest::noise(lineFrames, 0.9f, 5), block);
            event.apply(echo);
            echo.set(longest);
            const echotest::Stereo out = echo.render(echotest::Stereo(lineFrames), block);
            float loudest = 0.0f;
            for (size_t i = 0; i < out.frames(); ++i)
                loudest = std::max({loudest, std::fabs(out.left[i]), std::fabs(out.right[i])});
            EXPECT_EQ(loudest, 0.0f);
        }
    }
}

}  // namespace
