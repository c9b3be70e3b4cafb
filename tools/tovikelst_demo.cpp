// tovikelst-demo: plays a short phrase made in code (plucks over a drum
// loop) through every factory program at 100 BPM and writes one WAV file per
// program, with a table of where the first echo lands and how loud the
// trail still is a second after the phrase; then the phrase at four
// settings of Age, one after another in one file. pictures.txt lists each
// file with the title its spectrogram gets.

#include <cctype>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "demo_phrase.h"
#include "level_meter.h"
#include "parameter_table.h"
#include "plugin_locator.h"
#include "program_render.h"
#include "sound_file.h"
#include "vst_host.h"

using render::numberText;

namespace {

constexpr double kSampleRate = 48000.0;
// The same length for all, so the pictures line up; long enough for
// "Tovi Dub Out" to fade below -80 dBFS.
constexpr double kTailSeconds = 15.2;
// Each Age is heard on the phrase and a little of its trail.
constexpr double kAgeTailSeconds = 2.2;
constexpr float kAges[] = {0.0f, 40.0f, 70.0f, 100.0f};
// Where the trail is measured: a second after the two bars end.
constexpr double kTrailFrom = 1.0;
constexpr double kTrailLength = 0.2;

// "Tovi Dub Out" -> "tovi-dub-out"
std::string fileNameFor(const std::string& program) {
    std::string name;
    for (char c : program) {
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        else if (!name.empty() && name.back() != '-')
            name += '-';
    }
    while (!name.empty() && name.back() == '-') name.pop_back();
    return name.empty() ? "program" : name;
}

std::vector<float> interleaved(const demo::StereoBuffer& sound, size_t from, size_t to) {
    std::vector<float> samples;
    samples.reserve((to - from) * 2);
    for (size_t i = from; i < to && i < sound.left.size(); ++i) {
        samples.push_back(sound.left[i]);
        samples.push_back(sound.right[i]);
    }
    return samples;
}

// Writes the sound and answers its levels.
render::LevelMeter writeSound(const std::string& path, const demo::StereoBuffer& sound) {
    const std::vector<float> samples = interleaved(sound, 0, sound.left.size());
    render::OutputSound file(path, render::OutputFormat::Wav24, 2, static_cast<int>(kSampleRate));
    file.write(samples.data(), sound.frames());
    file.commit();
    render::LevelMeter meter;
    meter.add(samples.data(), static_cast<int64_t>(samples.size()));
    return meter;
}

// RMS of the trail a second after the two bars end, where only echoes sound.
double trailLevel(const demo::StereoBuffer& sound) {
    const double barsEnd = demo::kDemoBeats * 60.0 / demo::kDemoTempo;
    const size_t from = static_cast<size_t>((barsEnd + kTrailFrom) * kSampleRate);
    const std::vector<float> samples =
        interleaved(sound, from, from + static_cast<size_t>(kTrailLength * kSampleRate));
    render::LevelMeter meter;
    meter.add(samples.data(), static_cast<int64_t>(samples.size()));
    return meter.rms();
}

void append(demo::StereoBuffer& to, const demo::StereoBuffer& sound) {
    to.left.insert(to.left.end(), sound.left.begin(), sound.left.end());
    to.right.insert(to.right.end(), sound.right.begin(), sound.right.end());
}

// Below -120 dBFS a trail has gone; the exact figure would only puzzle.
std::string trailText(double level) { return level < 1e-6 ? "silent" : render::decibelsText(level); }

int run(const std::vector<std::string>& arguments, const char* toolPath) {
    std::string folder = "demo/out";
    std::string plugin;
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--plugin" && i + 1 < arguments.size())
            plugin = arguments[++i];
        else if (arguments[i] == "--help" || arguments[i][0] == '-') {
            std::printf(
                "Usage: tovikelst-demo [FOLDER] [--plugin FILE]\n"
                "Plays a phrase through every program at %.0f BPM into FOLDER (default demo/out).\n",
                demo::kDemoTempo);
            return arguments[i] == "--help" ? 0 : 2;
        } else
            folder = arguments[i];
    }
    const std::string path =
        plugin.empty() ? render::locateOwnPlugin(toolPath) : render::locatePlugin(plugin);
    std::string error;
    std::unique_ptr<kzuhost::Library> library = kzuhost::Library::open(path, error);
    if (!library) throw std::runtime_error("cannot load plug-in: " + error);
    std::filesystem::create_directories(folder);

    const demo::StereoBuffer phrase = demo::makePhrase(kSampleRate, kTailSeconds);
    std::printf("Two bars at %.0f BPM, %.0f Hz, through every program, into %s/\n\n", demo::kDemoTempo,
                kSampleRate, folder.c_str());
    std::printf("%-14s %-6s %-11s %-14s %s\n", "program", "Time", "first echo", "trail at +1 s", "RMS");
    std::vector<std::pair<std::string, std::string>> pictures;  // file, title
    const render::LevelMeter dry = writeSound(folder + "/dry.wav", phrase);
    pictures.emplace_back("dry.wav", "dry phrase");
    std::printf("%-14s %-6s %-11s %-14s %s\n", "(dry phrase)", "", "", trailText(trailLevel(phrase)).c_str(),
                render::decibelsText(dry.rms()).c_str());

    int32_t programs = 0;
    {
        demo::ProgramRender probe(*library, 0, kSampleRate, demo::kDemoTempo);
        programs = probe.instance().effect()->numPrograms;
    }
    std::string firstProgram;
    for (int32_t program = 0; program < programs; ++program) {
        demo::ProgramRender render(*library, program, kSampleRate, demo::kDemoTempo);
        const std::string name = render.instance().programName();
        const std::string time = render.instance().parameterDisplay(tovi::kTime);
        if (program == 0) firstProgram = name;
        const demo::StereoBuffer heard = render.process(phrase);
        const std::string file = fileNameFor(name) + ".wav";
        const render::LevelMeter levels = writeSound(folder + "/" + file, heard);
        pictures.emplace_back(file, name + ", Time " + time);
        const double echo = demo::firstEchoSeconds(*library, program, kSampleRate, demo::kDemoTempo);
        char echoText[32];
        std::snprintf(echoText, sizeof echoText, echo >= 0.0 ? "%.3f s" : "none", echo);
        std::printf("%-14s %-6s %-11s %-14s %s\n", name.c_str(), time.c_str(), echoText,
                    trailText(trailLevel(heard)).c_str(), render::decibelsText(levels.rms()).c_str());
    }

    // The first program at each Age, one after another: the same phrase
    // losing its top and turning grainy.
    const demo::StereoBuffer shortPhrase = demo::makePhrase(kSampleRate, kAgeTailSeconds);
    demo::StereoBuffer ages;
    std::string agesName = "age";
    std::string agesTitle = "Age";
    for (float age : kAges) {
        demo::ProgramRender render(*library, 0, kSampleRate, demo::kDemoTempo);
        render.instance().setParameter(tovi::kAge, tovi::normalisedValue(tovi::kAge, age));
        append(ages, render.process(shortPhrase));
        agesName += "-" + numberText(static_cast<double>(age));
        agesTitle +=
            std::string(agesTitle == "Age" ? " " : ", ") + numberText(static_cast<double>(age)) + " %";
    }
    const std::string agesFile = agesName + ".wav";
    writeSound(folder + "/" + agesFile, ages);
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f s", static_cast<double>(shortPhrase.frames()) / kSampleRate);
    pictures.emplace_back(agesFile,
                          agesTitle + ", " + seconds + " each, left to right (\"" + firstProgram + "\")");
    std::printf("\nAge %s side by side: %s\n", agesTitle.substr(4).c_str(), agesFile.c_str());

    std::FILE* list = std::fopen((folder + "/pictures.txt").c_str(), "w");
    if (list == nullptr) throw std::runtime_error("cannot write " + folder + "/pictures.txt");
    for (const auto& picture : pictures)
        std::fprintf(list, "%s\t%s\n", picture.first.c_str(), picture.second.c_str());
    std::fclose(list);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc), argv[0]);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "tovikelst-demo: %s\n", failure.what());
        return 1;
    }
}
