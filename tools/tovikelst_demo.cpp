// tovikelst-demo: plays a short phrase made in code (plucks over a drum
// loop) through every factory program at 100 BPM and writes one WAV file per
// program, with a table of levels and where the first echo lands.

#include <cctype>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "demo_phrase.h"
#include "level_meter.h"
#include "plugin_locator.h"
#include "program_render.h"
#include "sound_file.h"
#include "vst_host.h"

namespace {

constexpr double kSampleRate = 48000.0;
constexpr double kTailSeconds = 7.2;  // the same length for all, so the pictures line up

// "Tovi Dub Out" -> "tovi-dub-out"
std::string fileNameFor(const std::string& program) {
    std::string name;
    for (char c : program) {
        if (std::isalnum(static_cast<unsigned char>(c))) name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        else if (!name.empty() && name.back() != '-') name += '-';
    }
    while (!name.empty() && name.back() == '-') name.pop_back();
    return name.empty() ? "program" : name;
}

// Writes the sound and answers its levels.
render::LevelMeter writeSound(const std::string& path, const demo::StereoBuffer& sound) {
    std::vector<float> interleaved;
    interleaved.reserve(sound.left.size() * 2);
    for (size_t i = 0; i < sound.left.size(); ++i) {
        interleaved.push_back(sound.left[i]);
        interleaved.push_back(sound.right[i]);
    }
    render::OutputSound file(path, render::OutputFormat::Wav24, 2, static_cast<int>(kSampleRate));
    file.write(interleaved.data(), sound.frames());
    file.commit();
    render::LevelMeter meter;
    meter.add(interleaved.data(), static_cast<int64_t>(interleaved.size()));
    return meter;
}

std::string timeText(kzuhost::Instance& instance) {
    for (int32_t i = 0; i < instance.effect()->numParams; ++i)
        if (instance.parameterName(i) == "Time") return instance.parameterDisplay(i);
    return "";
}

int run(const std::vector<std::string>& arguments, const char* toolPath) {
    std::string folder = "demo/out";
    std::string plugin;
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--plugin" && i + 1 < arguments.size()) plugin = arguments[++i];
        else if (arguments[i] == "--help" || arguments[i][0] == '-') {
            std::printf("Usage: tovikelst-demo [FOLDER] [--plugin FILE]\n"
                        "Plays a phrase through every program at %.0f BPM into FOLDER (default demo/out).\n",
                        demo::kDemoTempo);
            return arguments[i] == "--help" ? 0 : 2;
        } else folder = arguments[i];
    }
    const std::string path = plugin.empty() ? render::locateOwnPlugin(toolPath) : render::locatePlugin(plugin);
    std::string error;
    std::unique_ptr<kzuhost::Library> library = kzuhost::Library::open(path, error);
    if (!library) throw std::runtime_error("cannot load plug-in: " + error);
    std::filesystem::create_directories(folder);

    const demo::StereoBuffer phrase = demo::makePhrase(kSampleRate, kTailSeconds);
    std::printf("Two bars at %.0f BPM, %.0f Hz, through every program, into %s/\n\n", demo::kDemoTempo,
                kSampleRate, folder.c_str());
    std::printf("%-14s %-6s %-11s %-11s %s\n", "program", "Time", "first echo", "peak", "RMS");
    const render::LevelMeter dry = writeSound(folder + "/dry.wav", phrase);
    std::printf("%-14s %-6s %-11s %-11s %s\n", "(dry phrase)", "", "", render::decibelsText(dry.peak()).c_str(),
                render::decibelsText(dry.rms()).c_str());

    int32_t programs = 0;
    {
        demo::ProgramRender probe(*library, 0, kSampleRate, demo::kDemoTempo);
        programs = probe.instance().effect()->numPrograms;
    }
    for (int32_t program = 0; program < programs; ++program) {
        demo::ProgramRender render(*library, program, kSampleRate, demo::kDemoTempo);
        const std::string name = render.instance().programName();
        const std::string time = timeText(render.instance());
        const render::LevelMeter levels =
            writeSound(folder + "/" + fileNameFor(name) + ".wav", render.process(phrase));
        const double echo = demo::firstEchoSeconds(*library, program, kSampleRate, demo::kDemoTempo);
        char echoText[32];
        std::snprintf(echoText, sizeof echoText, echo >= 0.0 ? "%.3f s" : "none", echo);
        std::printf("%-14s %-6s %-11s %-11s %s\n", name.c_str(), time.c_str(), echoText,
                    render::decibelsText(levels.peak()).c_str(), render::decibelsText(levels.rms()).c_str());
    }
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
