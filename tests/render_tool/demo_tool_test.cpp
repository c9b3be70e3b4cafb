// tovikelst-demo, run as make demo runs it: one file per program plus the dry
// phrase, all alike in format and length, and a table whose first-echo
// column shows each program's note value at the demo's 100 BPM.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tool_fixture.h"

namespace {

using tooltest::readSound;
using tooltest::Sound;

class DemoToolTest : public tooltest::ToolFolderTest {};

double rmsFrom(const Sound& sound, int64_t fromFrame) {
    double sum = 0.0;
    const size_t first = static_cast<size_t>(fromFrame * sound.channels);
    for (size_t i = first; i < sound.samples.size(); ++i) sum += sound.samples[i] * sound.samples[i];
    return std::sqrt(sum / static_cast<double>(sound.samples.size() - first));
}

TEST_F(DemoToolTest, writesEveryProgramAndFindsItsFirstEcho) {
    const tooltest::ToolRun result = runTool(KZU_DEMO_TOOL, {"out"});
    ASSERT_EQ(result.status, 0) << result.err;

    struct Program {
        const char* name;
        const char* file;
        const char* time;
        double echoSeconds;  // the note value at 100 BPM
    } const programs[] = {
        {"Tovi Kelst", "tovi-kelst", "1/8D", 0.45}, {"Tovi Quarter", "tovi-quarter", "1/4", 0.6},
        {"Tovi Haze", "tovi-haze", "1/4D", 0.9},    {"Tovi Slap", "tovi-slap", "Slap", 0.09},
        {"Tovi Dub Out", "tovi-dub-out", "1/8D", 0.45},
    };
    const Sound dry = readSound(path("out/dry.wav"));
    ASSERT_EQ(dry.channels, 2);
    ASSERT_EQ(dry.rate, 48000);
    // Two bars at 100 BPM end at 4.8 s and the last pluck has died by 5 s:
    // from there on only echoes sound.
    const int64_t phraseEnd = 5 * 48000;
    EXPECT_LT(rmsFrom(dry, phraseEnd), 1e-6);

    for (const Program& program : programs) {
        const Sound render = readSound(path(std::string("out/") + program.file + ".wav"));
        EXPECT_EQ(render.channels, 2) << program.file;
        EXPECT_EQ(render.frames(), dry.frames()) << program.file;
        EXPECT_GT(rmsFrom(render, phraseEnd), 1e-5) << program.file << ": no echoes after the phrase";

        // "Tovi Haze      1/4D   0.902 s ..."
        const size_t row = result.out.find(std::string(program.name) + " ");
        ASSERT_NE(row, std::string::npos) << program.name << "\n" << result.out;
        std::istringstream columns(result.out.substr(row + std::string(program.name).size()));
        std::string time;
        double seconds = 0.0;
        columns >> time >> seconds;
        EXPECT_EQ(time, program.time) << program.name;
        // Wobble moves the taps by a few milliseconds at most.
        EXPECT_NEAR(seconds, program.echoSeconds, 0.01) << program.name;
    }
}

}  // namespace
