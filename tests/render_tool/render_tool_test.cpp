// tovikelst-render as a user meets it: the command line, the files it reads
// and writes, and every way it refuses. The end-to-end cases run the built
// executable on small sound files made here.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "held_back_audio.h"
#include "name_match.h"
#include "progress_bar.h"
#include "render_error.h"
#include "render_options.h"
#include "tail_gate.h"
#include "tool_fixture.h"

namespace {

using render::RenderOptions;

// ---------------------------------------------------------------- options

RenderOptions parse(std::vector<std::string> arguments) { return render::parseRenderOptions(arguments); }

// The two file names stand between options, so they are told apart by order alone: the first word
// that is neither an option nor an option's value is the input, the second the output. In
// "--set=Feedback=80" the first '=' ends the option's name and the second splits parameter from
// text.
TEST(RenderOptions, readsEveryOptionInBothSpellings) {
    const RenderOptions options = parse({"--program",    "haze",     "in.wav",
                                         "--set",        "Time=1/4", "--set=Feedback=80",
                                         "--tempo=92.5", "out.flac", "--block",
                                         "333",          "--tail",   "2.5",
                                         "--load-state", "a.state",  "--save-state=b.state",
                                         "--format",     "wav32f",   "--plugin",
                                         "x.so",         "-q"});
    EXPECT_EQ(options.input, "in.wav");
    EXPECT_EQ(options.output, "out.flac");
    EXPECT_EQ(options.program, "haze");
    ASSERT_EQ(options.settings.size(), 2u);
    EXPECT_EQ(options.settings[0], std::make_pair(std::string("Time"), std::string("1/4")));
    EXPECT_EQ(options.settings[1], std::make_pair(std::string("Feedback"), std::string("80")));
    // The fallback is a tempo that parsing refuses, so an option that was dropped shows up as 0.0
    // against 92.5 instead of passing unnoticed. The -1.0 for the tail works the same way, since 0
    // would be a valid tail.
    EXPECT_EQ(options.tempo.value_or(0.0), 92.5);
    EXPECT_EQ(options.blockSize, 333);
    EXPECT_EQ(options.tailSeconds.value_or(-1.0), 2.5);
    EXPECT_EQ(options.loadState, "a.state");
    EXPECT_EQ(options.saveState, "b.state");
    EXPECT_EQ(options.format, render::OutputFormat::WavFloat);
    EXPECT_EQ(options.plugin, "x.so");
    EXPECT_TRUE(options.quiet);
}

TEST(RenderOptions, defaultsLeaveTempoAndTailToTheRender) {
    const RenderOptions options = parse({"in.wav", "out.wav"});
    EXPECT_FALSE(options.tempo.has_value());
    EXPECT_FALSE(options.tailSeconds.has_value());
    EXPECT_EQ(options.blockSize, 512);
    EXPECT_TRUE(options.plugin.empty());
    // A value after --set may itself look like an option or hold '='.
    EXPECT_EQ(parse({"--set", "Volume=-3", "a", "b"}).settings[0].second, "-3");
    // The setting is split at its first '=', so "Label=a=b" gives the name "Label" and the text
    // "a=b".
    EXPECT_EQ(parse({"--set", "Label=a=b", "a", "b"}).settings[0].second, "a=b");
    // After a bare "--" a leading dash no longer makes an option, so "-b" is taken as the output
    // file.
    EXPECT_EQ(parse({"a", "--", "-b"}).output, "-b");
    // The ends of the followed tempos are taken.
    EXPECT_EQ(parse({"a", "b", "--tempo", "1.01"}).tempo.value_or(0.0), 1.01);
    // Both limits are exclusive: 1.01 and 998.9 pass here, while 1 and 999 are refused in the
    // table of refusals below.
    EXPECT_EQ(parse({"a", "b", "--tempo", "998.9"}).tempo.value_or(0.0), 998.9);
    // Formats in any case, as program and parameter names.
    EXPECT_EQ(parse({"a", "b", "--format", "WAV32F"}).format, render::OutputFormat::WavFloat);
    EXPECT_EQ(parse({"a", "b", "--format", "Flac"}).format, render::OutputFormat::Flac);
}

// Help, version, list and a lone --save-state parse without file names, although an empty command
// line is refused. The last of them is a mode of its own: the input stays empty and the state's
// path is what tells the caller there is work to do.
TEST(RenderOptions, modesWithoutSoundFiles) {
    EXPECT_TRUE(parse({"--help"}).help);
    EXPECT_TRUE(parse({"--version"}).version);
    EXPECT_TRUE(parse({"--list", "--program", "2"}).list);
    const RenderOptions stateOnly = parse({"--program", "2", "--save-state", "s.state"});
    EXPECT_TRUE(stateOnly.input.empty());
    EXPECT_EQ(stateOnly.saveState, "s.state");
}

// Parsing reports a bad command line by throwing RenderError, which carries the message for the
// user in what() and the exit status for the process. Both are checked for each row, so a new rule
// in the parser needs a row here with its wording.
TEST(RenderOptions, refusesWithTheProblemAndTheChoices) {
    struct Case {
        std::vector<std::string> arguments;
        // A part of the expected message, looked up with find, so the text around it may change
        // freely.
        const char* message;
    };
    const Case cases[] = {
        {{}, "no input and output file given"},
        {{"in.wav"}, "no output file given"},
        {{"a", "b", "c"}, "too many file names: 'c'"},
        {{"a", "b", "--frobnicate"}, "unknown option '--frobnicate'"},
        {{"a", "b", "--tempo"}, "--tempo needs a value"},
        {{"a", "b", "--tempo", "fast"}, "--tempo takes a number, not 'fast'"},
        // Tovi Kelst follows only tempos strictly between 1 and 999.
        {{"a", "b", "--tempo", "0"}, "above 1 and below 999"},
        {{"a", "b", "--tempo", "1"}, "above 1 and below 999"},
        {{"a", "b", "--tempo", "999"}, "above 1 and below 999"},
        {{"a", "b", "--tempo", "nan"}, "--tempo takes a number"},
        {{"a", "b", "--block", "0"}, "from 1 to 65536"},
        {{"a", "b", "--block", "65537"}, "from 1 to 65536"},
        {{"a", "b", "--block", "12.5"}, "whole number"},
        {{"a", "b", "--tail", "-1"}, "--tail takes seconds from 0 to 3600"},
        {{"a", "b", "--set", "Feedback"}, "--set takes NAME=TEXT"},
        {{"a", "b", "--set", "=80"}, "--set takes NAME=TEXT"},
        {{"a", "b", "--format", "mp3"}, "formats: wav24, wav32f, flac"},
        {{"a", "b", "--list=yes"}, "--list takes no value"},
        {{"--list", "a.wav"}, "--list renders nothing"},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& argument : c.arguments) joined += argument + " ";
        // ADD_FAILURE does not return, so a command line that is wrongly accepted is reported and
        // the remaining rows still run. An exception of another type is not caught here and ends
        // the test as a failure.
        try {
            parse(c.arguments);
            ADD_FAILURE() << "accepted: " << joined;
        } catch (const render::RenderError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
                << joined << "-> " << error.what();
            EXPECT_EQ(error.status, render::kExitUsage) << joined;
        }
    }
}

// One line of roff as man prints it: ".BI \\-\\-set " NAME" = TEXT" is
// "--set NAME=TEXT". The alternating macros join their arguments, .B and .I
// put spaces between them.
std::string roffText(const std::string& line) {
    const size_t space = line.find(' ');
    // A line without a space has npos here, and substr then takes the whole line as the macro. The
    // loop below starts at line.size() in that case, finds no words, and the result is an empty
    // string.
    const std::string macro = line.substr(0, space);
    std::vector<std::string> words;
    std::string word;
    bool quoted = false;
    for (size_t i = space == std::string::npos ? line.size() : space + 1; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            // Quotes group and are dropped, while a space inside them stays in the word. In the
            // example above the words are "\-\-set", " NAME", "=" and "TEXT"; the blank kept in
            // front of NAME is what parts it from the option once the words are joined.
            quoted = !quoted;
        } else if (c == ' ' && !quoted) {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(word);
    std::string text;
    // The macro's length decides the joining: ".B" and ".I" have two characters and get a space
    // between words, a three-character macro such as ".BI" gets none. The check for empty text
    // keeps a space from leading the line.
    for (const std::string& part : words) text += (macro.size() == 2 && !text.empty() ? " " : "") + part;
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'f') {
            // Together with the loop's own increment this passes three characters, the backslash,
            // the 'f' and the one-letter font name, as in "\fB".
            i += 2;  // a font change
        } else if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '-') {
            plain += '-';
            ++i;
        } else {
            plain += text[i];
        }
    }
    return plain;
}

// The manual page's OPTIONS are the parser's options, in its order, each
// with its value and its short form.
TEST(RenderOptions, manualPageDescribesTheOptionsTheParserTakes) {
    // The page is read line by line with two flags: one for being inside the OPTIONS section, one
    // for the line before having been ".TP". The texts found that way are compared as an ordered
    // list with the signatures from the parser's own table, so an option added, dropped or moved
    // in one place alone fails the test.
    std::ifstream page(KZU_RENDER_MANUAL);
    // Without this stop a page that cannot be opened would give an empty list, and the failure
    // would look like missing options instead of a missing file.
    ASSERT_TRUE(page.good()) << KZU_RENDER_MANUAL;
    std::vector<std::string> described;
    bool inOptions = false;
    bool tag = false;
    for (std::string line; std::getline(page, line);) {
        if (line.rfind(".SH ", 0) == 0) inOptions = line == ".SH OPTIONS";
        if (!inOptions) continue;
        // The flag still speaks of the previous line here, because it is set again just below.
        // Swapping the two statements would collect the ".TP" lines themselves instead of the
        // option text that follows them.
        if (tag) described.push_back(roffText(line));
        tag = line == ".TP";
    }
    std::vector<std::string> parsed;
    for (const render::OptionRow& option : render::renderOptionTable()) {
        parsed.push_back(render::optionSignature(option));
        if (option.alias != nullptr) {
            // The alias is the last argument, with nothing after it. An alias for an option that
            // needs a value would therefore be refused here, and this check would have to supply
            // one.
            EXPECT_NO_THROW(parse({"a", "b", option.alias})) << option.alias;  // the short form works as well
        }
    }
    EXPECT_EQ(described, parsed);
}

// Three steps, the stricter first: the same spelling, the same name in another case, then a part
// that fits one name alone. "dub" is found in a single name and gives 4; "tovi" is in five, so
// nothing is chosen.
TEST(NameMatch, exactThenCaseThenAUniquePart) {
    const std::vector<std::string> names = {"Tovi Kelst", "Tovi Quarter", "Tovi Haze",
                                            "Tovi Slap",  "Tovi Dub Out", "Haze"};
    EXPECT_EQ(kzuhost::matchName("Haze", names).index, 5);  // exact beats the part of "Tovi Haze"
    EXPECT_EQ(kzuhost::matchName("tovi haze", names).index, 2);
    EXPECT_EQ(kzuhost::matchName("dub", names).index, 4);
    // Index -1 covers two outcomes, and the candidates tell them apart: five names for an
    // ambiguous part, an empty list for a text that fits nothing. A caller needs that difference
    // to say which message applies.
    const kzuhost::NameMatch ambiguous = kzuhost::matchName("tovi", names);
    EXPECT_EQ(ambiguous.index, -1);
    EXPECT_EQ(ambiguous.candidates.size(), 5u);
    EXPECT_EQ(kzuhost::matchName("tape", names).index, -1);
    EXPECT_TRUE(kzuhost::matchName("tape", names).candidates.empty());
    EXPECT_EQ(kzuhost::matchName("", names).index, -1);
}

// ---------------------------------------------------------------- progress

// Any terminal width, any state: the line never reaches the last column, so
// it cannot wrap; the bar shrinks before the figures go.
TEST(ProgressLine, fitsEveryWidthAndKeepsTheFiguresWhileItCan) {
    // The rows cover the start, the middle and the end, a total of 0 for a length that is not
    // known, and a count that has run past its total, 500000 of 480000.
    struct State {
        int64_t done;
        int64_t total;
    } const states[] = {{0, 480000}, {240000, 480000}, {480000, 480000}, {720000, 0}, {500000, 480000}};
    // At 0 and 1 columns the bound is max(columns, 1) = 1, so the line has to be empty there.
    for (int columns = 0; columns <= 200; ++columns) {
        for (const State& state : states) {
            const std::string line = render::progressLine(state.done, state.total, 48000.0, columns);
            ASSERT_LT(static_cast<int>(line.size()), std::max(columns, 1)) << columns << ": " << line;
        }
    }
    // At 48000 frames a second, 240000 of 480000 frames are 5.0 of 10.0 s. The bar has 30 cells
    // here, 15 of them filled.
    EXPECT_EQ(render::progressLine(240000, 480000, 48000.0, 80),
              "rendering [###############---------------]  50%  5.0 of 10.0 s");
    // This line is 39 characters long, the most that 40 columns allow. The bar has given way to 7
    // cells, and half of 7 is shown as 3 filled cells, rounded down.
    EXPECT_EQ(render::progressLine(240000, 480000, 48000.0, 40), "rendering [###----]  50%  5.0 of 10.0 s");
    // With no room for a bar, the label and the total go too; the percentage and the time reached
    // remain.
    EXPECT_EQ(render::progressLine(240000, 480000, 48000.0, 20), "50%  5.0 s");
    EXPECT_EQ(render::progressLine(720000, 0, 48000.0, 80), "ringing out  15.0 s");
}

// ---------------------------------------------------------------- tail gate

// Two channels, echoes every 100 frames, each one a single loud frame.
TEST(TailGate, keepsUpToTheLastAudibleFrameAndStopsAfterTheSilence) {
    // The gate ends after 250 silent frames in a row or at 100000 frames in total. The 99 silent
    // frames between two echoes are too few to end it, so it must run on to frame 300 and then
    // count afresh.
    render::TailGate gate(250, 100000, 0.001f);
    std::vector<float> block(2 * 64, 0.0f);
    int64_t released = 0;
    int64_t frame = 0;
    int blocks = 0;
    while (!gate.finished()) {
        std::fill(block.begin(), block.end(), 0.0f);
        // The frame counter runs on across blocks, so echoes fall at changing places in the
        // 64-frame blocks. The sample at 2 * i + 1 is the second channel alone, which a gate that
        // listens to the first channel would take for silence.
        for (int i = 0; i < 64; ++i, ++frame)
            if (frame % 100 == 0 && frame <= 300) block[static_cast<size_t>(2 * i + 1)] = 0.5f;  // right only
        // The gate returns how many frames may be written now. Silence is kept back until a later
        // sound proves it belongs to the tail, so a return can count frames that came in with
        // earlier blocks, and it is the sum that matters.
        released += gate.add(block.data(), 64, 2);
        // Stops a gate that does not finish after 99 blocks, so that a mistake fails the test
        // instead of hanging it.
        ASSERT_LT(++blocks, 100);
    }
    EXPECT_EQ(released, 301);  // through the last echo at frame 300
    // Silence starts at frame 301 and has lasted 250 frames after frame 550. That lies inside the
    // ninth block, frames 512 to 575, so the gate may hold somewhat more than 250 frames when it
    // finishes. Released and held frames together must account for every frame it was given.
    EXPECT_GE(gate.held(), 250);
    EXPECT_EQ(gate.seen(), released + gate.held());
}

TEST(TailGate, capEndsANeverEndingTail) {
    render::TailGate gate(1000, 300, 0.001f);
    // The level is constant and never silent, so the 1000 silent frames cannot end this tail. Only
    // the cap of 300 can, which is reached with the third block of 100.
    std::vector<float> block(100, 0.25f);
    int64_t released = 0;
    while (!gate.finished()) released += gate.add(block.data(), 100, 1);
    EXPECT_EQ(released, 300);
    // A sample that is not a number is no silence either.
    render::TailGate nanGate(10, 1000, 0.001f);
    std::vector<float> quiet(20, 0.0f);
    // Comparisons with NaN are false, so a plain "louder than the threshold" test would pass over
    // this sample. The expected 6 are frames 0 to 5, up to and including the NaN.
    quiet[5] = std::nanf("");
    EXPECT_EQ(nanGate.add(quiet.data(), 20, 1), 6);
}

// Far more frames than its memory holds come out whole and in order, again
// after a release, whatever the blocks they came in.
TEST(HeldBackAudio, aTailLongerThanItsMemoryComesBackWholeAndInOrder) {
    render::HeldBackAudio held(2, 40 * sizeof(float));  // 20 frames in memory
    std::vector<float> out;
    // The count is in frames and the pointer is to interleaved samples, hence the factor 2 for the
    // two channels. Appending makes the result the same whether the audio arrives in one piece or
    // in several.
    const auto collect = [&](const float* frames, int64_t count) {
        out.insert(out.end(), frames, frames + 2 * count);
    };
    // The counter is not reset between rounds. Each sample's value is thus its position in the
    // whole output, and a sample lost, repeated or moved shows at once. Numbers this small are
    // exact in a float.
    float next = 0.0f;
    for (int round = 0; round < 2; ++round) {
        // The first two blocks, 7 + 13, fill the 20 frames of memory exactly, and what follows has
        // to spill. The sum is 185 frames, so 165 are spilled.
        for (int64_t block : {7, 13, 64, 1, 100}) {
            std::vector<float> frames;
            for (int64_t i = 0; i < 2 * block; ++i) frames.push_back(next++);
            held.append(frames.data(), block);
        }
        EXPECT_EQ(held.frames(), 185);
        EXPECT_EQ(held.spilledFrames(), 165);
        // Release hands over the frames and leaves the store empty. The second round then checks
        // that the same object can be filled and spilled again without frames of the first round
        // coming back; two rounds of 185 stereo frames make 740 samples.
        held.release(collect);
        EXPECT_EQ(held.frames(), 0);
    }
    ASSERT_EQ(out.size(), 740u);
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], static_cast<float>(i));
}

// ---------------------------------------------------------------- the tool

using tooltest::readSound;
using tooltest::readText;
using tooltest::Sound;
using tooltest::ToolRun;
using tooltest::writeSound;

// Joins the temporary folder of the base class with the render tool. A typical case writes a sound
// into the folder, runs the tool on it, then checks the exit status, the two output texts and the
// file that was written.
class RenderToolTest : public tooltest::ToolFolderTest {
protected:
    // The tests pass bare names such as "in.wav" to the tool but use path(name) for their own
    // reading and writing, so both mean the same file only while the tool runs inside the
    // fixture's folder.
    ToolRun run(const std::vector<std::string>& arguments) const {
        return runTool(KZU_RENDER_TOOL, arguments);
    }

    // A click at frame `at` of a mono file, silence around it.
    std::string writeClick(const std::string& name, int rate, double seconds, int format, int64_t at = 0) {
        // `at` has to be below rate * seconds, as it is used as an index unchecked. The peak of
        // 0.5 is exact in 16-bit PCM as well as in float, and the name comes back without the
        // folder, ready to be an argument.
        Sound sound;
        sound.rate = rate;
        sound.samples.assign(static_cast<size_t>(rate * seconds), 0.0f);
        sound.samples[static_cast<size_t>(at)] = 0.5f;
        writeSound(path(name), sound, format);
        return name;
    }
};

// The frame of the loudest sample after `from` in one channel.
int64_t loudestFrame(const Sound& sound, int channel, int64_t from) {
    // Gives -1 if the channel is silent from `from` on. Frame `from` itself is included, and of
    // several equally loud frames the first wins, because a later one must be strictly louder.
    int64_t best = -1;
    float level = 0.0f;
    for (int64_t frame = from; frame < sound.frames(); ++frame) {
        const float value = std::fabs(sound.samples[static_cast<size_t>(frame * sound.channels + channel)]);
        if (value > level) {
            level = value;
            best = frame;
        }
    }
    return best;
}

// An echo of the click at the delay the tempo gives, in both channels, from
// a mono file; the output keeps the rate and is as long as asked.
TEST_F(RenderToolTest, echoFollowsTheTempoFromTheHostsTimeInfo) {
    constexpr int64_t kClick = 4800;  // early: the first echo already lands on the beat
    writeClick("click.wav", 48000, 1.5, SF_FORMAT_WAV | SF_FORMAT_PCM_16, kClick);
    // Without wobble and feedback there is exactly one echo, where the note value lands.
    const std::vector<std::string> dryEcho = {"--set",      "Time=1/4", "--set",   "Wobble=0", "--set",
                                              "Feedback=0", "--set",    "Mix=100", "--tail",   "0.25"};
    // A quarter note lasts 60 / tempo seconds. At 48000 Hz that is 0.6 s or 28800 frames at 100
    // BPM, 0.4 s or 19200 at 150, and 0.5 s or 24000 at 120.
    struct Case {
        const char* tempo;
        int64_t delayFrames;
    } const cases[] = {{"100", 28800}, {"150", 19200}, {nullptr, 24000}};  // none: the plug-in's 120
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"click.wav", "echo.wav"};
        arguments.insert(arguments.end(), dryEcho.begin(), dryEcho.end());
        if (c.tempo != nullptr) arguments.insert(arguments.end(), {"--tempo", c.tempo});
        const ToolRun result = run(arguments);
        ASSERT_EQ(result.status, 0) << result.err;
        const Sound echo = readSound(path("echo.wav"));
        EXPECT_EQ(echo.rate, 48000);
        EXPECT_EQ(echo.channels, 2);
        EXPECT_EQ(echo.format, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
        // 1.5 s of input are 72000 frames and the tail of 0.25 s adds 12000.
        EXPECT_EQ(echo.frames(), 72000 + 12000);
        for (int channel = 0; channel < 2; ++channel) {
            // The search starts 100 frames past the click, so that what is left of the click
            // itself cannot be taken for the echo. The delay is then counted from the click, with
            // one frame of tolerance for rounding.
            const int64_t at = loudestFrame(echo, channel, kClick + 100);
            EXPECT_NEAR(static_cast<double>(at - kClick), static_cast<double>(c.delayFrames), 1.0)
                << "tempo " << (c.tempo ? c.tempo : "none") << ", channel " << channel;
        }
        EXPECT_NE(result.out.find(c.tempo ? std::string(c.tempo) + " BPM" : "no tempo"), std::string::npos);
    }
}

TEST_F(RenderToolTest, monoFileFeedsBothInputs) {
    Sound ramp;
    // The values are whole multiples of 1/256, from -64/256 to 35/256. They pass through the
    // 16-bit input and the 24-bit output without rounding, which is what lets the comparison below
    // ask for equality instead of a tolerance.
    for (int i = 0; i < 4800; ++i) ramp.samples.push_back(static_cast<float>(i % 100) / 256.0f - 0.25f);
    writeSound(path("mono.wav"), ramp, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // Mix 0 %: the dry input alone, at 0 dB.
    const ToolRun result = run({"mono.wav", "dry.wav", "--set", "Mix=0", "--tail", "0"});
    ASSERT_EQ(result.status, 0) << result.err;
    const Sound dry = readSound(path("dry.wav"));
    ASSERT_EQ(dry.frames(), 4800);
    for (int64_t frame = 0; frame < 4800; ++frame) {
        // Output samples are interleaved: frame n has its left sample at 2n and its right one at
        // 2n + 1, and both must equal sample n of the mono input.
        ASSERT_EQ(dry.samples[static_cast<size_t>(2 * frame)], ramp.samples[static_cast<size_t>(frame)])
            << frame;
        ASSERT_EQ(dry.samples[static_cast<size_t>(2 * frame + 1)], ramp.samples[static_cast<size_t>(frame)])
            << frame;
    }
}

TEST_F(RenderToolTest, readsTheUsualFormatsAndWritesTheThreeItPromises) {
    Sound stereo;
    stereo.rate = 44100;
    stereo.channels = 2;
    for (int i = 0; i < 4410; ++i) {
        const float value = 0.3f * std::sin(0.05f * static_cast<float>(i));
        stereo.samples.push_back(value);
        stereo.samples.push_back(-value);
    }
    // A null formatOption leaves the choice to the output's extension. The third row turns a .wav
    // into 32-bit float, and the last needs the option because ".render" names no format. Two rows
    // write out.wav, so each round ends by removing its output.
    struct Case {
        const char* input;
        int inputFormat;
        const char* output;
        const char* formatOption;
        int outputFormat;
    } const cases[] = {
        {"in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "out.wav", nullptr, SF_FORMAT_WAV | SF_FORMAT_PCM_24},
        {"in.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, "out.flac", nullptr,
         SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        {"in.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, "out.wav", "wav32f", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        {"in.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, "out.render", "flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
    };
    for (const Case& c : cases) {
        writeSound(path(c.input), stereo, c.inputFormat);
        std::vector<std::string> arguments = {c.input, c.output, "--tail", "0"};
        if (c.formatOption != nullptr) arguments.insert(arguments.end(), {"--format", c.formatOption});
        const ToolRun result = run(arguments);
        ASSERT_EQ(result.status, 0) << c.input << ": " << result.err;
        const Sound out = readSound(path(c.output));
        EXPECT_EQ(out.format, c.outputFormat) << c.output;
        EXPECT_EQ(out.rate, 44100);
        EXPECT_EQ(out.frames(), 4410) << c.input;
        EXPECT_NE(result.out.find("peak"), std::string::npos);
        EXPECT_NE(result.out.find("x realtime"), std::string::npos);
        // Read without a word of complaint by the other tools too.
        if (std::system("command -v sox >/dev/null") == 0) {
            // Decodes the file into sox's null output, with standard error joined to what the pipe
            // reads. A warning thus fails the test even if sox exits with 0. The step is skipped
            // where sox is not installed.
            const std::string command = "sox '" + path(c.output) + "' -n 2>&1";
            std::FILE* sox = ::popen(command.c_str(), "r");
            ASSERT_NE(sox, nullptr);
            char said[512] = {};
            const size_t length = std::fread(said, 1, sizeof said - 1, sox);
            EXPECT_EQ(::pclose(sox), 0);
            EXPECT_EQ(std::string(said, length), "")
                << c.output << " as " << (c.formatOption ? c.formatOption : "named");
        }
        ::unlink(path(c.output).c_str());
    }
}

// The tool's blocks are its own business: the sound must not hear them.
TEST_F(RenderToolTest, resultDoesNotDependOnTheBlockSize) {
    Sound noise;
    noise.rate = 44100;
    noise.channels = 2;
    // A fixed seed gives the same noise in each run. The multiplication wraps, which is defined
    // for unsigned types, and the upper 24 bits divided by 2^24 lie in [0, 1), so the samples run
    // from -0.5 to just below 0.5.
    uint32_t seed = 12345;
    for (int i = 0; i < 2 * 8000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        noise.samples.push_back(static_cast<float>(seed >> 8) / 16777216.0f - 0.5f);
    }
    writeSound(path("noise.wav"), noise, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    std::vector<Sound> renders;
    // 8000 input frames are a multiple of neither 512 nor 333, so the end of the input falls
    // inside a block there, while a block of 1 puts a boundary at each frame. Float output keeps
    // differences that rounding to 24 bits could hide.
    for (const char* block : {"512", "1", "333"}) {
        const ToolRun result = run({"noise.wav", std::string("out") + block + ".wav", "--format", "wav32f",
                                    "--block", block, "--tempo", "140", "--tail", "1.5", "--program", "dub"});
        ASSERT_EQ(result.status, 0) << result.err;
        renders.push_back(readSound(path(std::string("out") + block + ".wav")));
    }
    // 1.5 s of tail at 44100 Hz are 66150 frames. The sizes are checked first; the comparisons
    // below then ask for identical samples, not for close ones.
    ASSERT_EQ(renders[0].samples.size(), static_cast<size_t>(2 * (8000 + 66150)));
    EXPECT_TRUE(renders[0].samples == renders[1].samples);
    EXPECT_TRUE(renders[0].samples == renders[2].samples);
}

TEST_F(RenderToolTest, defaultTailRingsOutAndDropsTheSilentEnd) {
    writeClick("click.wav", 44100, 0.05, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // "Slap" at 0.09 s with little feedback: quiet within a second or so.
    ToolRun result = run({"click.wav", "short.wav", "--program", "slap"});
    ASSERT_EQ(result.status, 0) << result.err;
    const Sound shortTail = readSound(path("short.wav"));
    // The input is 2205 frames long, and 0.09 s are 3969 frames, so the lower limit asks for more
    // than three echoes' time after it. The upper limit is two seconds of tail, far from the 30 s
    // cap.
    EXPECT_GT(shortTail.frames(), 2205 + 3 * 3969);
    EXPECT_LT(shortTail.frames(), 2205 + 2 * 44100);
    const size_t last = shortTail.samples.size();
    float lastPeak = 0.0f;
    // The last two samples are the two channels of the final frame. One of them being nonzero is
    // enough, as an echo may end earlier in one channel than in the other.
    for (size_t i = last - 2; i < last; ++i) lastPeak = std::max(lastPeak, std::fabs(shortTail.samples[i]));
    EXPECT_GT(lastPeak, 0.0f) << "the file ends on its last audible frame";

    // Noise into 110 % feedback without wobble never dies away: the cap
    // ends it, with a note.
    Sound noise;
    noise.rate = 44100;
    uint32_t seed = 99;
    for (int i = 0; i < 4410; ++i) {
        seed = seed * 1664525u + 1013904223u;
        noise.samples.push_back(static_cast<float>(seed >> 8) / 16777216.0f - 0.5f);
    }
    writeSound(path("noise.wav"), noise, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    result =
        run({"noise.wav", "long.wav", "--set", "Feedback=110", "--set", "Wobble=0", "--set", "Time=1/16"});
    ASSERT_EQ(result.status, 0) << result.err;
    // The cap counts from the end of the input: 4410 frames and then 30 s, 1323000 frames.
    // Reaching it is no error; the status stays 0 and the note goes to standard error.
    EXPECT_EQ(readSound(path("long.wav")).frames(), 4410 + 30 * 44100);
    EXPECT_NE(result.err.find("had not died away after 30 s"), std::string::npos) << result.err;
}

// At 400 kHz the silence held back after the echoes outgrows the memory it
// may take: the render that rings out until quiet is still, frame for frame,
// the render of the same length asked with --tail.
TEST_F(RenderToolTest, aHighRatesTailIsHeldBackWithoutLosingAFrame) {
    constexpr int kRate = 400000;
    writeClick("click.wav", kRate, 0.1, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    ToolRun result = run({"click.wav", "quiet.wav", "--program", "slap", "--format", "wav32f"});
    ASSERT_EQ(result.status, 0) << result.err;
    const Sound quiet = readSound(path("quiet.wav"));
    // The input is 0.1 s long, or 40000 frames, and the rest of the file is the tail the tool
    // chose. That length is fed back as --tail, so the second render ends by the clock and needs
    // no silence detection.
    const int64_t tail = quiet.frames() - kRate / 10;
    ASSERT_GT(tail, 0);
    char seconds[32];
    // One frame lasts 2.5 microseconds here, and six decimals round by at most half a microsecond,
    // a fifth of a frame. The nearest whole frame is therefore still the one meant.
    std::snprintf(seconds, sizeof seconds, "%.6f", static_cast<double>(tail) / kRate);
    result = run({"click.wav", "fixed.wav", "--program", "slap", "--format", "wav32f", "--tail", seconds});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(readSound(path("fixed.wav")).samples == quiet.samples);
}

TEST_F(RenderToolTest, stateSavedWithTheSettingsComesBackInAnotherRun) {
    ToolRun result =
        run({"--program", "haze", "--set", "Mix=30", "--set", "time=slap", "--save-state", "mine.state"});
    ASSERT_EQ(result.status, 0) << result.err;
    // The tag at the start is checked, and the size is used below to compare the byte count in the
    // tool's message with the file on disk.
    const std::string saved = readText(path("mine.state"));
    EXPECT_EQ(saved.substr(0, 4), "KZUP");
    // Alone, it says what it saved and where.
    EXPECT_NE(result.out.find("program 2 \"Tovi Haze\""), std::string::npos) << result.out;
    // Feedback was not given on the command line, so its 65 % has to come from the chosen program.
    // The line shows that --set changes the named parameters and leaves the program's other values
    // standing.
    EXPECT_NE(result.out.find("Time Slap, Feedback 65 %, Mix 30 %"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("state saved to mine.state (" + std::to_string(saved.size()) + " bytes)"),
              std::string::npos)
        << result.out;
    // A new process, so the settings it lists can have come from the state file alone.
    result = run({"--list", "--load-state", "mine.state"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("Mix       30 %"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("Time      Slap"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("Age       70 %"), std::string::npos) << result.out;  // from "Tovi Haze"

    // The same state saved beside a render restores a bit-identical render.
    writeClick("click.wav", 44100, 0.3, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    ASSERT_EQ(run({"click.wav", "a.wav", "--load-state", "mine.state", "--tail", "1", "--save-state",
                   "again.state"})
                  .status,
              0);
    ASSERT_EQ(run({"click.wav", "b.wav", "--load-state", "again.state", "--tail", "1"}).status, 0);
    // Loading a state and saving it again must give the same bytes. The equal renders then show
    // that the reloaded state also sounds the same, with --tail fixing the length of both.
    EXPECT_EQ(readText(path("mine.state")), readText(path("again.state")));
    EXPECT_TRUE(readSound(path("a.wav")).samples == readSound(path("b.wav")).samples);
}

TEST_F(RenderToolTest, listShowsWhatAHostSees) {
    const ToolRun result = run({"--list", "--program", "3"});
    ASSERT_EQ(result.status, 0) << result.err;
    // The pieces are matched with their column spacing, so a change in the width of the listing's
    // columns has to be made here too. The star marks the program chosen with --program 3.
    for (const char* expected : {"Tovi Kelst by Kalve Murdo, version 1100", "'KmTk' (0x4B6D546B)",
                                 "2 in, 2 out", "Volume    0.0 dB  -24.0 dB to 6.0 dB",
                                 "Time      Slap    Slap, 1/16, 1/8T, 1/8, 1/8D, 1/4T, 1/4, 1/4D, 1/2",
                                 "Feedback  20 %    0 % to 110 %", "* 3  Tovi Slap", "4  Tovi Dub Out"})
        EXPECT_NE(result.out.find(expected), std::string::npos) << expected << "\n" << result.out;
    // Another maker's plug-in, found by its bare name among the VST folders.
    if (::access("/usr/lib/vst/ZamDelay-vst.so", R_OK) == 0) {
        // Runs only on machines that have this file; elsewhere the check is passed over without a
        // word. The bare name has neither folder nor suffix, so the tool must complete both.
        const ToolRun zam = run({"--list", "--plugin", "ZamDelay-vst"});
        EXPECT_EQ(zam.status, 0) << zam.err;
        EXPECT_NE(zam.out.find("ZamDelay"), std::string::npos) << zam.out;
    }
}

// Every refusal names the problem and the choices, exits non-zero, and
// leaves the folder as it was: no output, no temporary file, input intact.
TEST_F(RenderToolTest, refusalsLeaveNothingBehind) {
    writeClick("in.wav", 44100, 0.2, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    {
        std::ofstream text(path("notes.txt"));
        text << "not a sound\n";
    }
    {
        std::ofstream junk(path("junk.so"));
        junk << "not a library\n";
    }
    // Two other names for the input, a symbolic link and a hard link. Comparing path texts would
    // miss both, and for the hard link resolving the path does not help either: the file's
    // identity has to be compared.
    ASSERT_EQ(::symlink("in.wav", path("link.wav").c_str()), 0);
    ASSERT_EQ(::link(path("in.wav").c_str(), path("hard.wav").c_str()), 0);
    ASSERT_EQ(::mkdir(path("folder").c_str(), 0755), 0);
    writeSound(path("empty.wav"), Sound(), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    writeClick("kept.wav", 44100, 0.1, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // Replacing a file by renaming another over it needs write permission in the folder, not on
    // the file. The file's own mode must therefore be looked at, or a read-only file would be
    // replaced without complaint.
    ASSERT_EQ(::chmod(path("kept.wav").c_str(), 0444), 0);
    // A header that claims a gigahertz: past any rate Tovi Kelst runs at.
    writeClick("fast.wav", 44100, 0.1, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    {
        std::fstream fast(path("fast.wav"), std::ios::in | std::ios::out | std::ios::binary);
        const char rate[8] = {0, -54, -102, 59, 0, -108, 53, 119};  // 1e9 Hz, 2e9 bytes/s, little-endian
        // In a WAV file whose format chunk comes first, the sample rate is at byte 24: 12 bytes of
        // RIFF header, 8 of chunk header, 2 for the format and 2 for the channels. The byte rate
        // follows, so eight bytes replace both fields.
        fast.seekp(24);
        fast.write(rate, sizeof rate);
    }
    const std::string input = readText(path("in.wav"));
    const std::string kept = readText(path("kept.wav"));
    // Taken once the whole setup is in place, since a file created later would count as left
    // behind by the tool.
    const std::vector<std::string> before = folderEntries();

    // Status 2 goes with a command line that asks for something refused, such as an unknown name
    // or an output that is the input. Status 1 goes with an input, state or plug-in that cannot be
    // used, or a file that cannot be written.
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char* message;
    } const cases[] = {
        {{"missing.wav", "out.wav"}, 1, "cannot read input 'missing.wav': No such file or directory"},
        {{"folder", "out.wav"}, 1, "is a folder"},
        {{"notes.txt", "out.wav"}, 1, "unknown format: 'notes.txt'"},
        {{"in.wav", "out.mp3"}, 2, "name it .wav or .flac"},
        {{"in.wav", "in.wav"}, 2, "is the input file"},
        {{"in.wav", "link.wav"}, 2, "is the input file"},
        {{"in.wav", "out.wav", "--set", "Tape=3"},
         2,
         "unknown parameter 'Tape'; parameters: Volume, Time, Feedback, Mix, Age, Wobble, Duck"},
        {{"in.wav", "out.wav", "--set", "Time=1/3"},
         2,
         "labels: Slap, 1/16, 1/8T, 1/8, 1/8D, 1/4T, 1/4, 1/4D, 1/2"},
        {{"in.wav", "out.wav", "--set", "Mix=some"},
         2,
         "Mix does not take 'some'; give a number, 0 % to 100 %"},
        {{"in.wav", "out.wav", "--program", "Tape"},
         2,
         "unknown program 'Tape'; programs: 0 Tovi Kelst, 1 Tovi"},
        {{"in.wav", "out.wav", "--program", "5"}, 2, "4 Tovi Dub Out"},
        {{"in.wav", "out.wav", "--plugin", "./junk.so"},
         1,
         "cannot load plug-in: ./junk.so: "},  // then dlerror's
        {{"in.wav", "out.wav", "--plugin", KZU_REFUSING_PLUGIN}, 1, "refused to create an instance"},
        {{"in.wav", "out.wav", "--plugin", "no-such-plugin"}, 1, "cannot find plug-in 'no-such-plugin'"},
        {{"in.wav", "out.wav", "--load-state", "notes.txt"}, 1, "refused the state in 'notes.txt'"},
        {{"in.wav", "out.wav", "--load-state", "none.state"}, 1, "cannot read state 'none.state'"},
        // Fails after the render, before the output gets its name.
        {{"in.wav", "out.wav", "--save-state", "folder/none/s.state"},
         1,
         "cannot write 'folder/none/s.state'"},
        {{"in.wav", "out.wav", "--tempo", "-3"}, 2, "--tempo takes beats per minute"},
        {{"empty.wav", "out.wav"}, 1, "input 'empty.wav' holds no audio (0 frames)"},
        {{"in.wav", "folder"}, 2, "the output 'folder' is a folder; give the name of a file in it"},
        {{"in.wav", "kept.wav"}, 2, "the output 'kept.wav' has no write permission, so it is not replaced"},
        {{"in.wav", "hard.wav"}, 2, "is the input file"},
        // The state may replace nothing but an earlier state.
        {{"in.wav", "out.wav", "--save-state", "in.wav"}, 2, "the state file 'in.wav' is the input file"},
        {{"in.wav", "out.wav", "--save-state", "hard.wav"}, 2, "the state file 'hard.wav' is the input file"},
        {{"in.wav", "out.wav", "--save-state", "./out.wav"},
         2,
         "the state file './out.wav' is the output file"},
        {{"in.wav", "out.wav", "--save-state", "notes.txt"},
         2,
         "the state file 'notes.txt' exists and holds no state of this plug-in"},
        {{"--save-state", "empty.wav"}, 2, "the state file 'empty.wav' exists and holds no state"},
        {{"--save-state", "/dev/null"}, 2, "is a device or FIFO, not a file"},
        {{"--save-state", "folder"}, 2, "the state file 'folder' is a folder"},
        // Nothing read without bound.
        {{"in.wav", "out.wav", "--load-state", "/dev/zero"},
         1,
         "state '/dev/zero' is larger than 16777216 bytes"},
        {{"fast.wav", "out.wav"},
         1,
         "input 'fast.wav' is at 1000000000 Hz; Tovi Kelst runs at sample rates up to 346368320 Hz"},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& argument : c.arguments) joined += argument + " ";
        const ToolRun result = run(c.arguments);
        EXPECT_EQ(result.status, c.status) << joined << "\n" << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << joined << "\n" << result.err;
        EXPECT_EQ(result.err.rfind("tovikelst-render: ", 0), 0u) << result.err;
        // Compared after each run, so a leftover is reported with the command that made it. The
        // listing holds names alone, which is why the contents of three files are compared again
        // after the loop.
        EXPECT_EQ(folderEntries(), before) << joined;
    }
    EXPECT_EQ(readText(path("in.wav")), input);
    EXPECT_EQ(readText(path("kept.wav")), kept);
    EXPECT_EQ(readText(path("notes.txt")), "not a sound\n");
}

// A failed render leaves an earlier file of the same name as it was.
TEST_F(RenderToolTest, failedRenderKeepsTheOldOutput) {
    writeClick("in.wav", 44100, 0.2, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    {
        std::ofstream old(path("out.wav"));
        old << "old take";
    }
    // The folder for the state does not exist, so the run fails although the sound itself could be
    // rendered. The old text must still be there, which rules out writing straight into out.wav.
    const ToolRun failed = run({"in.wav", "out.wav", "--save-state", "nowhere/s.state"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(readText(path("out.wav")), "old take");
    const ToolRun done = run({"in.wav", "out.wav", "--quiet"});
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_TRUE(done.out.empty()) << done.out;
    // The input is mono and the old content was no sound at all, so two channels prove that the
    // file is the new render.
    EXPECT_EQ(readSound(path("out.wav")).channels, 2);
    struct stat status;
    ASSERT_EQ(::stat(path("out.wav").c_str(), &status), 0);
    // The mask can be read only by setting it, so it is set to 0 for a moment and put back at
    // once. With a usual mask of 022 the expected mode is 0666 & ~022 = 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask) << "an ordinary new file, not the private temporary one";
}

// A disk that fills at any point of the writing, for every kind of file the
// tool writes: the run fails and leaves the folder as it was. libsndfile's
// FLAC writer once lost such a failure and left a short file as success.
TEST_F(RenderToolTest, aDiskThatFillsFailsTheRunAndLeavesNothing) {
    // Noise hardly compresses, so the FLAC rows write many bytes as well and the disk can fill in
    // the middle of their audio data.
    Sound noise;
    noise.rate = 44100;
    uint32_t seed = 1;
    for (int i = 0; i < 44100; ++i) {
        seed = seed * 1664525u + 1013904223u;
        noise.samples.push_back(static_cast<float>(seed >> 8) / 16777216.0f - 0.5f);
    }
    writeSound(path("in.wav"), noise, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    struct Case {
        std::vector<std::string> arguments;
        const char* written;
    } const cases[] = {
        {{"in.wav", "out.wav", "--tail", "0.5"}, "out.wav"},
        {{"in.wav", "out.wav", "--tail", "0.5", "--format", "wav32f"}, "out.wav"},
        {{"in.wav", "out.flac", "--tail", "0.5"}, "out.flac"},
        {{"in.wav", "out.flac", "--program", "dub"}, "out.flac"},  // through the held-back tail
        {{"--save-state", "s.state"}, "s.state"},
    };
    // The preloaded library meets a sanitizer's runtime, which wants to come first.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    // Options already set in the environment are kept and the link-order check is switched off
    // after them. A tool built without the sanitizer does not read this variable.
    const std::string asan =
        std::string("ASAN_OPTIONS=") + (sanitizer != nullptr ? sanitizer : "") + ":verify_asan_link_order=0";
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& argument : c.arguments) joined += argument + " ";
        // A first run with room enough proves that the command works and gives the file's full
        // size, from which the filling points are worked out. The file is then removed, so the
        // folder listing taken next is the state a failed run must leave.
        ASSERT_EQ(run(c.arguments).status, 0) << joined;
        const size_t size = readText(path(c.written)).size();
        ::unlink(path(c.written).c_str());
        const std::vector<std::string> before = folderEntries();
        // For a file of 1000 bytes these are 0, 30, 500 and 999: nothing fits, the start fits,
        // half fits, one byte is missing. The preloaded library adds up the bytes written,
        // including those written twice, so the last budget also runs out before the file is
        // complete.
        for (size_t budget : {size_t{0}, size_t{30}, size / 2, size - 1}) {
            const ToolRun full =
                runTool(KZU_RENDER_TOOL, c.arguments,
                        {"LD_PRELOAD=" KZU_FULL_DISK, "KZU_FULL_DISK_AFTER=" + std::to_string(budget), asan});
            EXPECT_EQ(full.status, 1) << joined << budget << "\n" << full.err;
            // The message must give the name from the command line, not that of the hidden
            // temporary file. It can still be read because the preloaded library leaves standard
            // error alone.
            EXPECT_NE(full.err.find("cannot write '" + std::string(c.written) + "'"), std::string::npos)
                << joined << budget << "\n"
                << full.err;
            EXPECT_EQ(folderEntries(), before) << joined << budget;
        }
    }
}

// Devices and FIFOs are written into, never replaced; a symbolic link leads
// to the file replaced and stays; a replaced file keeps its permissions; any
// name the folder takes works, however long.
TEST_F(RenderToolTest, theOutputsNameLeadsToTheFileItNames) {
    writeClick("in.wav", 44100, 0.1, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    ASSERT_EQ(::mkdir(path("takes").c_str(), 0755), 0);
    writeClick("takes/old.wav", 44100, 0.5, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // The target of a symbolic link is resolved from the folder that holds the link, so
    // "takes/old.wav" needs no path in front.
    ASSERT_EQ(::symlink("takes/old.wav", path("latest.wav").c_str()), 0);
    ASSERT_EQ(::symlink("takes/new.flac", path("next.flac").c_str()), 0);  // dangling until written
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0644), 0);
    {
        std::ofstream shared(path("shared.wav"));
        shared << "an earlier take";
    }
    ASSERT_EQ(::chmod(path("shared.wav").c_str(), 0640), 0);
    // 251 + 4 and 249 + 6 characters are both 255, the longest file name common Linux file systems
    // take. A temporary name made by adding to the output's own name would not fit, so the tool
    // has to shorten it or build it in another way.
    const std::string longest = std::string(251, 'a') + ".wav";
    const std::string state = std::string(249, 's') + ".state";

    // An empty `said` is found in any text, so those rows check the status alone. The row for the
    // FIFO has no reader at the other end: the refusal has to come before the FIFO is opened for
    // writing, which would block.
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char* said;
    } const cases[] = {
        {{"in.wav", "/dev/null", "--format", "wav24"}, 0, ""},
        {{"in.wav", "/dev/full", "--format", "flac"}, 1, "cannot write '/dev/full': "},
        {{"in.wav", "pipe", "--format", "wav24"},
         2,
         "the output 'pipe' is a FIFO, and wav24 cannot be streamed"},
        {{"in.wav", "latest.wav"}, 0, ""},
        {{"in.wav", "next.flac"}, 0, ""},
        {{"in.wav", "shared.wav"}, 0, ""},
        {{"in.wav", longest, "--save-state", state}, 0, ""},
        {{"in.wav", std::string(240, 'b') + ".flac"}, 0, ""},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& argument : c.arguments) joined += argument + " ";
        const ToolRun result = run(c.arguments);
        EXPECT_EQ(result.status, c.status) << joined << "\n" << result.err;
        EXPECT_NE(result.err.find(c.said), std::string::npos) << joined << "\n" << result.err;
    }
    struct stat status;
    for (const char* device : {"/dev/null", "/dev/full"}) {
        // lstat looks at the name itself. If the tool had renamed a finished file over the device,
        // a regular file would be found here.
        ASSERT_EQ(::lstat(device, &status), 0);
        EXPECT_TRUE(S_ISCHR(status.st_mode)) << device;
    }
    ASSERT_EQ(::lstat(path("pipe").c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    for (const char* link : {"latest.wav", "next.flac"}) {
        // With stat the link would be followed and its target reported; lstat shows whether the
        // link is still a link.
        ASSERT_EQ(::lstat(path(link).c_str(), &status), 0);
        EXPECT_TRUE(S_ISLNK(status.st_mode)) << link;
    }
    // The old take was mono, so two channels show that the render went through the link into the
    // folder it points to.
    EXPECT_EQ(readSound(path("takes/old.wav")).channels, 2) << "the render, where the old take was";
    EXPECT_EQ(readSound(path("takes/new.flac")).channels, 2);
    ASSERT_EQ(::stat(path("shared.wav").c_str(), &status), 0);
    // The mode set before the run, not the one a new file would get from the umask.
    EXPECT_EQ(status.st_mode & 0777, 0640u);
    EXPECT_EQ(readSound(path("shared.wav")).channels, 2);
    EXPECT_EQ(readSound(path(longest)).channels, 2);
    EXPECT_EQ(readText(path(state)).substr(0, 4), "KZUP");
    EXPECT_EQ(run({"in.wav", "again.wav", "--save-state", state}).status, 0) << "a state replaces a state";
    for (const std::string& name : folderEntries())
        EXPECT_EQ(name.find(".partial-"), std::string::npos) << name;

    // A FIFO takes a FLAC stream as it comes.
    std::string streamed;
    // Opening a FIFO blocks until the other end is opened too. The reader therefore needs a thread
    // of its own, as the call below waits for the tool to finish.
    std::thread reader([&] { streamed = readText(path("pipe")); });
    const ToolRun result = run({"in.wav", "pipe", "--format", "flac", "--tail", "0"});
    // A tool that never opened the FIFO leaves the reader waiting for a writer.
    const int unblock = ::open(path("pipe").c_str(), O_WRONLY | O_NONBLOCK);
    // If the reader is still waiting, this open succeeds and closing it gives the reader an end of
    // file. If the reader is done, a non-blocking open for writing fails and there is nothing to
    // close. Either way the join below returns, and `streamed` may be read after it.
    if (unblock >= 0) ::close(unblock);
    reader.join();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(streamed.substr(0, 4), "fLaC");
}

TEST_F(RenderToolTest, helpNamesEveryOption) {
    const ToolRun result = run({"--help"});
    EXPECT_EQ(result.status, 0);
    // This list is kept by hand, so a new option has to be added here; the manual page test takes
    // its list from the parser's table.
    for (const char* option : {"--program", "--set", "--tempo", "--tail", "--block", "--format",
                               "--load-state", "--save-state", "--plugin", "--list"})
        EXPECT_NE(result.out.find(option), std::string::npos) << option;
}

TEST_F(RenderToolTest, versionNamesTheTool) {
    const ToolRun result = run({"--version"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out.rfind("tovikelst-render 1.", 0), 0u) << result.out;
}

// The summary's three lengths, each against the file written.
TEST_F(RenderToolTest, summaryLengthsAreTheFilesLengths) {
    writeClick("click.wav", 48000, 1.5, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    struct Case {
        // The arguments that decide the tail; they are appended to the two file names.
        std::vector<std::string> tail;
        const char* expected;  // empty: read the length from the file
    } const cases[] = {
        {{"--tail", "0.25"}, "1.750 s = 1.500 s input + 0.250 s tail"},
        {{"--tail", "0"}, "1.500 s = 1.500 s input + 0.000 s tail"},
        {{"--program", "slap"}, ""},  // rings out until quiet
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"click.wav", "out.wav"};
        arguments.insert(arguments.end(), c.tail.begin(), c.tail.end());
        const ToolRun result = run(arguments);
        ASSERT_EQ(result.status, 0) << result.err;
        const int64_t frames = readSound(path("out.wav")).frames();
        char expected[96];
        // Computed from the frames in the file. For --tail 0.25 the file has 84000 frames, giving
        // 1.750 s in total and 84000 - 72000 = 12000 frames or 0.250 s of tail.
        std::snprintf(expected, sizeof expected, "%.3f s = 1.500 s input + %.3f s tail",
                      static_cast<double>(frames) / 48000.0, static_cast<double>(frames - 72000) / 48000.0);
        EXPECT_NE(result.out.find(expected), std::string::npos) << expected << "\n" << result.out;
        // Where the length is known in advance, the computed text must also match the written one.
        // Otherwise a file of the wrong length with a summary that agrees with it would pass.
        if (*c.expected != '\0') {
            EXPECT_STREQ(expected, c.expected);
        }
        // Rendered and not written: the silence after the echoes, said so.
        const size_t silence = result.out.find(" of silence after the last echo were left out");
        // The words about silence left out must appear for the render that rings out until quiet
        // and must be absent for both fixed tails, so the two sides are compared as truth values.
        EXPECT_EQ(silence != std::string::npos, *c.expected == '\0') << result.out;
    }
}

// What the tool says on standard error about its input and settings, and
// what it then renders.
TEST_F(RenderToolTest, saysWhatItDidWithUnusualInputsAndSettings) {
    Sound six;
    six.channels = 6;
    // The first two channels are silent and the other four loud, so a mixdown or a wrong choice of
    // channels would be heard in the output.
    for (int frame = 0; frame < 4800; ++frame)
        for (int channel = 0; channel < 6; ++channel) six.samples.push_back(channel < 2 ? 0.0f : 0.5f);
    writeSound(path("six.wav"), six, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    Sound bad;
    bad.samples.assign(4800, 0.1f);
    // One NaN and one infinity, the 2 samples the warning must count. The file is written as float
    // because PCM cannot hold either.
    bad.samples[100] = std::nanf("");
    bad.samples[200] = INFINITY;
    writeSound(path("bad.wav"), bad, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    writeClick("click.wav", 48000, 0.5, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // Half the data of a WAV cut off, as by a copy that broke off.
    const std::string whole = readText(path("click.wav"));
    {
        // The header goes along unchanged and still claims 24000 frames, while nearly 12000 are
        // left after it. That is just under 0.25 s and is shown as 0.250 s.
        std::ofstream cut(path("cut.wav"), std::ios::binary);
        cut << whole.substr(0, whole.size() / 2);
    }

    // The numbers in the tempo row: a half note is two beats, and at 20 BPM a beat lasts 3 s, so
    // the echo would need 6.00 s where 3.05 s is the longest.
    struct Case {
        std::vector<std::string> arguments;
        const char* said;     // on standard error
        const char* summary;  // on standard output, or null
    } const cases[] = {
        {{"six.wav", "out.wav", "--tail", "0", "--set", "Mix=0"},
         "note: 'six.wav' has 6 channels; the effect hears channels 1 and 2, and channels 3 to 6 are left "
         "out",
         nullptr},
        {{"cut.wav", "out.wav", "--tail", "0"},
         "warning: 'cut.wav' is shorter than its header says (a truncated file?); the render holds the 0.250 "
         "s",
         "0.250 s input"},
        {{"bad.wav", "out.wav", "--tail", "0", "--format", "wav32f"},
         "the input 'bad.wav' holds 2 samples that are not numbers (NaN or infinite); they came in with the "
         "input, "
         "not from the plug-in",
         nullptr},
        {{"click.wav", "out.wav", "--tail", "0", "--tempo", "20", "--set", "Time=1/2"},
         "note: Time 1/2 at 20 BPM would be 6.00 s, longer than the delay reaches: the echoes come 3.05 s "
         "apart",
         nullptr},
        {{"click.wav", "out.wav", "--tail", "0", "--set", "Mix=0.5"},
         "note: Mix 0.5 is taken as 0.5 %; for 50 % write Mix=50",
         "Mix 0.5 %"},
        {{"click.wav", "out.wav", "--tail", "0", "--set", "Mix=50%"}, "", "Mix 50 %"},
        {{"click.wav", "out.wav", "--tail", "0"}, "", "Tovi Kelst, no tempo given: the echo runs at 120 BPM"},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& argument : c.arguments) joined += argument + " ";
        const ToolRun result = run(c.arguments);
        ASSERT_EQ(result.status, 0) << joined << "\n" << result.err;
        EXPECT_NE(result.err.find(c.said), std::string::npos) << joined << "\n" << result.err;
        // An empty text would be found in anything, so such a row asks for more: standard error
        // must hold nothing at all.
        if (*c.said == '\0') {
            EXPECT_EQ(result.err, "") << joined;
        }
        if (c.summary != nullptr) {
            EXPECT_NE(result.out.find(c.summary), std::string::npos) << joined << "\n" << result.out;
        }
    }
    // Channels 3 to 6 carry the only sound: left out, the render is silent.
    ASSERT_EQ(run({"six.wav", "out.wav", "--tail", "0", "--set", "Mix=0"}).status, 0);
    // Mix=0 passes the dry input through unchanged, so a sample other than zero could only come
    // from channels 3 to 6.
    for (float sample : readSound(path("out.wav")).samples) ASSERT_EQ(sample, 0.0f);
    // No such words for a sound the plug-in is right to follow.
    const ToolRun plain = run({"click.wav", "out.wav", "--tail", "0", "--tempo", "60", "--set", "Time=1/2"});
    // At 60 BPM a half note lasts 2 s, which is within the delay's 3.05 s, so there is nothing to
    // remark on.
    EXPECT_EQ(plain.err, "");
}

// ---------------------------------------------------------------- signals

// A render in the background, on an input long enough to be caught in the act.
class RunningRender {
public:
    // Returns as soon as the child exists and does not wait for the tool to start; a test has to
    // watch for the tool's temporary file before it sends a signal.
    RunningRender(const std::string& folder, const std::vector<std::string>& arguments) {
        pid_ = ::fork();
        if (pid_ == 0) {
            const int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, STDOUT_FILENO);
            ::dup2(quiet, STDERR_FILENO);
            // _exit leaves at once, without running the exit handlers or flushing the buffers the
            // child copied from the test process. A status of 126 or 127 then means that the tool
            // was not started.
            if (::chdir(folder.c_str()) != 0) ::_exit(126);
            // The pointers borrow the strings of `arguments`, which stay alive until execv
            // replaces the process. The first entry is the program's own name, and the null
            // pointer ends the list.
            std::vector<char*> argv = {const_cast<char*>(KZU_RENDER_TOOL)};
            for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            ::execv(KZU_RENDER_TOOL, argv.data());
            ::_exit(127);
        }
    }
    // Ends and collects a render that is still running when a failed ASSERT leaves the test early.
    // The check matters: after stop() the pid is -1, and kill with -1 would signal all processes
    // the user may signal.
    ~RunningRender() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // The exit status, or 128 + the signal that ended it.
    int stop(int signal) {
        ::kill(pid_, signal);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        // The process has been collected and its number may be given to another one, so the
        // destructor must not use it again.
        pid_ = -1;
        // The shell's convention, which makes both ways of ending comparable: a tool that catches
        // SIGINT and exits with 130 and one that dies of the signal both give 130.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t pid_ = -1;
};

class RenderSignalTest : public RenderToolTest {
protected:
    // The hidden temporary files of renders into out.wav.
    std::vector<std::string> partials() const {
        // The names are told by their prefix; what follows it differs from run to run, which is
        // how two renders into the same output can be under way together.
        std::vector<std::string> found;
        for (const std::string& name : folderEntries())
            if (name.rfind(".out.wav.partial-", 0) == 0) found.push_back(name);
        return found;
    }
    bool waitForPartials(size_t count) const {
        // Up to 1000 looks with 10 ms between them, about ten seconds in all. On false the tests
        // stop, and RunningRender's destructor ends the render.
        for (int i = 0; i < 1000; ++i) {
            if (partials().size() >= count) return true;
            ::usleep(10000);
        }
        return false;
    }
    // An hour of tail: far longer than any test waits.
    const std::vector<std::string> longRender = {"click.wav", "out.wav", "--tail", "3600", "-q"};
};

TEST_F(RenderSignalTest, ctrlCTermAndHangUpLeaveNoFile) {
    writeClick("click.wav", 48000, 0.2, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const std::vector<std::string> before = folderEntries();
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        // A new render for each signal, gone again at the end of the round, so the next round
        // starts from the same folder.
        RunningRender render(folder_, longRender);
        ASSERT_TRUE(waitForPartials(1));
        EXPECT_EQ(render.stop(signal), 128 + signal);
        // stop() has waited for the process to end, so the cleanup is over by now and the listing
        // cannot race with it.
        EXPECT_EQ(folderEntries(), before);
    }
}

TEST_F(RenderSignalTest, aKilledRunsLeftoverGoesWithTheNextRunButALiveRunsStays) {
    writeClick("click.wav", 48000, 0.2, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    RunningRender live(folder_, longRender);
    ASSERT_TRUE(waitForPartials(1));
    // Noted while the live render is the only one, since the two temporary files could not be told
    // apart afterwards.
    const std::vector<std::string> liveFile = partials();
    {
        RunningRender killed(folder_, longRender);
        ASSERT_TRUE(waitForPartials(2));
        // SIGKILL cannot be caught, so the tool gets no chance to remove its temporary file.
        EXPECT_EQ(killed.stop(SIGKILL), 128 + SIGKILL);
    }
    std::vector<std::string> leftover;
    for (const std::string& name : partials())
        if (name != liveFile[0]) leftover.push_back(name);
    ASSERT_EQ(leftover.size(), 1u) << "nothing can remove the file of a killed run";

    // A third run into the same output meets both files. Their names look alike, so it has to find
    // out which one still has a running owner: removing the live one would spoil that render, and
    // keeping the dead one would let leftovers pile up.
    const ToolRun next = run({"click.wav", "out.wav", "--tail", "0"});
    ASSERT_EQ(next.status, 0) << next.err;
    EXPECT_NE(next.err.find("removed '" + leftover[0] + "', left by an earlier render that was killed"),
              std::string::npos)
        << next.err;
    EXPECT_EQ(partials(), liveFile) << "the live run's file stays";
    // 0.2 s at 48000 Hz with no tail: the run that cleaned up has also written its own output in
    // full.
    EXPECT_EQ(readSound(path("out.wav")).frames(), 9600);
    // The live render still answers to SIGTERM with its normal end and takes its own file along,
    // so the folder holds no temporary file at the end.
    EXPECT_EQ(live.stop(SIGTERM), 128 + SIGTERM);
    EXPECT_TRUE(partials().empty());
}

}  // namespace
