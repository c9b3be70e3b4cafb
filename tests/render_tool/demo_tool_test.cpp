// tovikelst-demo, run as make demo runs it: one file per program plus the dry
// phrase, all alike in format and length and long enough for every trail to
// ring out; a table whose first-echo column shows each program's note value
// at the demo's 100 BPM and whose trail column tells the programs apart; the
// phrase at four settings of Age in one file; and the list of pictures.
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

double rmsFrom(const Sound& sound, int64_t fromFrame, int64_t toFrame = -1) {
    double sum = 0.0;
    const size_t first = static_cast<size_t>(fromFrame * sound.channels);
    const size_t last = toFrame < 0 ? sound.samples.size() : static_cast<size_t>(toFrame * sound.channels);
    for (size_t i = first; i < last; ++i) sum += static_cast<double>(sound.samples[i] * sound.samples[i]);
    return std::sqrt(sum / static_cast<double>(last - first));
}

// Energy of the sample-to-sample steps against the energy of the samples:
// higher for a brighter sound.
double brightness(const Sound& sound, int64_t fromFrame, int64_t toFrame) {
    double steps = 0.0;
    double level = 0.0;
    for (int64_t frame = fromFrame + 1; frame < toFrame; ++frame) {
        const size_t i = static_cast<size_t>(frame * sound.channels);
        const double step =
            static_cast<double>(sound.samples[i] - sound.samples[i - static_cast<size_t>(sound.channels)]);
        steps += step * step;
        level += static_cast<double>(sound.samples[i]) * static_cast<double>(sound.samples[i]);
    }
    return steps / level;
}

// The table's trail column of a row: "-42.1" of "-42.1 dBFS", or a very low
// level for "silent".
double trailOf(const std::string& table, const std::string& program) {
    const size_t row = table.find(program + " ");
    if (row == std::string::npos) return 0.0;
    std::istringstream columns(table.substr(row + program.size()));
    std::string time, seconds, unit, trail;
    columns >> time >> seconds >> unit >> trail;
    return trail == "silent" ? -200.0 : std::atof(trail.c_str());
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
        {"Tovi Kelst", "tovi-kelst", "1/8D", 0.45},     {"Tovi Quarter", "tovi-quarter", "1/4", 0.6},
        {"Tovi Haze", "tovi-haze", "1/4D", 0.9},        {"Tovi Slap", "tovi-slap", "Slap", 0.09},
        {"Tovi Dub Out", "tovi-dub-out", "1/8D", 0.45},
    };
    const Sound dry = readSound(path("out/dry.wav"));
    ASSERT_EQ(dry.channels, 2);
    ASSERT_EQ(dry.rate, 48000);
    EXPECT_EQ(dry.frames(), 20 * 48000) << "20 s each";
    // Two bars at 100 BPM end at 4.8 s and the last pluck has died by 5 s:
    // from there on only echoes sound.
    const int64_t phraseEnd = 5 * 48000;
    EXPECT_LT(rmsFrom(dry, phraseEnd), 1e-6);

    for (const Program& program : programs) {
        const Sound render = readSound(path(std::string("out/") + program.file + ".wav"));
        EXPECT_EQ(render.channels, 2) << program.file;
        EXPECT_EQ(render.frames(), dry.frames()) << program.file;
        EXPECT_GT(rmsFrom(render, phraseEnd), 1e-5) << program.file << ": no echoes after the phrase";
        // Faded: the last second below -80 dBFS.
        EXPECT_LT(rmsFrom(render, render.frames() - 48000), 1e-4) << program.file;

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
    // A second after the bars, the long trails are loud and the slapback gone.
    EXPECT_GT(trailOf(result.out, "Tovi Dub Out"), trailOf(result.out, "Tovi Kelst") + 10.0) << result.out;
    EXPECT_GT(trailOf(result.out, "Tovi Haze"), trailOf(result.out, "Tovi Quarter")) << result.out;
    EXPECT_LT(trailOf(result.out, "Tovi Slap"), -120.0) << result.out;

    // Age 0, 40, 70 and 100 one after another, each the same length; from
    // 0 to 40 the trail after the bars loses its top (higher, the grain
    // brings steps of its own).
    const Sound ages = readSound(path("out/age-0-40-70-100.wav"));
    ASSERT_EQ(ages.frames() % 4, 0);
    const int64_t part = ages.frames() / 4;
    EXPECT_GT(brightness(ages, phraseEnd, part), 1.3 * brightness(ages, part + phraseEnd, 2 * part));

    // Every sound file has its picture's title.
    const std::string pictures = tooltest::readText(path("out/pictures.txt"));
    for (const char* file : {"dry.wav\t", "tovi-kelst.wav\t", "tovi-dub-out.wav\tTovi Dub Out",
                             "age-0-40-70-100.wav\tAge 0 %, 40 %, 70 %, 100 %"})
        EXPECT_NE(pictures.find(file), std::string::npos) << file << "\n" << pictures;
}

}  // namespace
