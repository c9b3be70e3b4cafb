// tovikelst-render: runs a VST 2 effect, Tovi Kelst by default, offline over
// a sound file, as a host would run it live, and writes the result.

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "level_meter.h"
#include "offline_render.h"
#include "parameter_survey.h"
#include "plugin_controls.h"
#include "plugin_listing.h"
#include "plugin_locator.h"
#include "progress_bar.h"
#include "render_error.h"
#include "render_options.h"
#include "sound_file.h"
#include "vst_host.h"

using namespace render;

namespace {

const char* const kToolName = "tovikelst-render";
constexpr double kDefaultSampleRate = 44100.0;
// Longer parameter lists than this are left to --list.
constexpr int32_t kMaximumSummarisedParameters = 16;

volatile std::sig_atomic_t interrupted = 0;

void onInterrupt(int) { interrupted = 1; }

// The render writes through a temporary file and a rename, which would
// replace the input if both names led to the same file.
void refuseSameFile(const std::string& input, const std::string& output) {
    struct stat in;
    struct stat out;
    if (::stat(input.c_str(), &in) == 0 && ::stat(output.c_str(), &out) == 0 && in.st_dev == out.st_dev &&
        in.st_ino == out.st_ino)
        throw usageError("the output '" + output + "' is the input file; choose another name");
}

std::string baseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string seconds(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", value);
    return text;
}

void printSettings(kzuhost::Instance& instance, const RenderOptions& options, int32_t program) {
    std::string line = instance.effectName();
    if (program >= 0) line += ", program " + std::to_string(program) + " \"" + instance.programName() + "\"";
    line += options.tempo ? ", " + std::to_string(static_cast<int>(*options.tempo + 0.5)) + " BPM" : ", no tempo";
    std::printf("%s\n", line.c_str());
    const int32_t count = instance.effect()->numParams;
    if (count < 1 || count > kMaximumSummarisedParameters) return;
    std::vector<std::string> values;
    for (int32_t i = 0; i < count; ++i)
        values.push_back(instance.parameterName(i) + " " + displayWithUnit(instance, i));
    std::string joined;
    for (size_t i = 0; i < values.size(); ++i) joined += (i == 0 ? "" : ", ") + values[i];
    std::printf("  %s\n", joined.c_str());
}

void printReport(const RenderReport& report, const InputSound& input, const RenderOptions& options,
                 OutputFormat format, int outputChannels) {
    const double rate = input.sampleRate();
    const double inSeconds = static_cast<double>(report.inputFrames) / rate;
    const double outSeconds = static_cast<double>(report.outputFrames) / rate;
    std::printf("in   %s: %s, %d ch, %d Hz, %s   peak %s   RMS %s\n", baseName(options.input).c_str(),
                input.formatName().c_str(), input.channels(), input.sampleRate(), seconds(inSeconds).c_str(),
                decibelsText(report.input.peak()).c_str(), decibelsText(report.input.rms()).c_str());
    std::printf("out  %s: %s, %d ch, %s (tail %s)   peak %s   RMS %s\n", baseName(options.output).c_str(),
                describeFormat(format).c_str(), outputChannels, seconds(outSeconds).c_str(),
                seconds(outSeconds - inSeconds).c_str(), decibelsText(report.output.peak()).c_str(),
                decibelsText(report.output.rms()).c_str());
    const double processed = static_cast<double>(report.processedFrames) / rate;
    if (report.wallSeconds > 0.0)
        std::printf("rendered %s in %s: %.1fx realtime\n", seconds(processed).c_str(),
                    seconds(report.wallSeconds).c_str(), processed / report.wallSeconds);
}

void printWarnings(const RenderReport& report) {
    if (report.tailCapped)
        std::fprintf(stderr, "%s: note: the echoes had not died away after %.0f s; cut there (set --tail)\n",
                     kToolName, kTailCapSeconds);
    if (report.clippedSamples > 0)
        std::fprintf(stderr, "%s: warning: %lld samples above full scale were clipped; "
                     "lower the volume or write --format wav32f\n", kToolName,
                     static_cast<long long>(report.clippedSamples));
    if (report.nonFiniteSamples > 0)
        std::fprintf(stderr, "%s: warning: the plug-in produced %lld samples that are not numbers\n", kToolName,
                     static_cast<long long>(report.nonFiniteSamples));
}

int run(const std::vector<std::string>& arguments, const std::string& toolPath) {
    const RenderOptions options = parseRenderOptions(arguments);
    if (options.help) {
        std::fputs(usageText(kToolName).c_str(), stdout);
        return 0;
    }
    const bool rendering = !options.input.empty();

    // What can fail without the plug-in fails first.
    OutputFormat format = OutputFormat::Wav24;
    std::unique_ptr<InputSound> input;
    if (rendering) {
        format = resolveOutputFormat(options.format, options.output);
        refuseSameFile(options.input, options.output);
        input.reset(new InputSound(options.input));
    }

    const std::string pluginPath =
        options.plugin.empty() ? locateOwnPlugin(toolPath) : locatePlugin(options.plugin);
    std::string error;
    std::unique_ptr<kzuhost::Library> library = kzuhost::Library::open(pluginPath, error);
    if (!library) throw RenderError("cannot load plug-in: " + error);
    std::unique_ptr<kzuhost::Instance> instance = kzuhost::Instance::create(*library, error);
    if (!instance) throw RenderError(error);

    instance->dispatch(effOpen);
    instance->setSampleRate(rendering ? input->sampleRate() : kDefaultSampleRate);
    instance->setBlockSize(options.blockSize);
    int32_t program = -1;
    if (!options.program.empty()) program = chooseProgram(*instance, options.program);
    if (!options.loadState.empty()) loadStateFile(*instance, options.loadState);
    for (const auto& setting : options.settings) {
        const std::string note = applySetting(*instance, setting.first, setting.second);
        if (!note.empty()) std::fprintf(stderr, "%s: note: %s\n", kToolName, note.c_str());
    }

    if (options.list) {
        printListing(stdout, *instance, pluginPath);
        return 0;
    }
    if (!rendering) {
        saveStateFile(*instance, options.saveState);
        return 0;
    }
    const int outputChannels = instance->effect()->numOutputs;
    if (outputChannels < 1) throw RenderError("the plug-in has no audio outputs to render");

    // From here on an interruption must still remove the temporary file.
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    OutputSound output(options.output, format, outputChannels, input->sampleRate());
    if (!options.quiet) printSettings(*instance, options, program);

    RenderSettings settings;
    settings.blockSize = options.blockSize;
    settings.tempo = options.tempo;
    settings.tailSeconds = options.tailSeconds;
    settings.countClipping = clipsAboveFullScale(format);
    settings.interrupted = &interrupted;
    instance->resume();
    instance->dispatch(effStartProcess);
    ProgressBar progress(stderr, !options.quiet && ::isatty(STDERR_FILENO));
    const RenderReport report = renderOffline(*instance, *input, output, settings, progress);
    instance->dispatch(effStopProcess);
    instance->suspend();

    if (!options.saveState.empty()) saveStateFile(*instance, options.saveState);
    output.commit();
    if (!options.quiet) printReport(report, *input, options, format, outputChannels);
    printWarnings(report);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    try {
        return run(arguments, argv[0]);
    } catch (const RenderError& failure) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s: %s\n", kToolName, failure.what());
        return failure.status;
    } catch (const std::exception& failure) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s: %s\n", kToolName, failure.what());
        return kExitFailure;
    }
}
