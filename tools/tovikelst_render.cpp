// tovikelst-render: runs a VST 2 effect, Tovi Kelst by default, offline over
// a sound file, as a host would run it live, and writes the result.

#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "identity.h"
#include "level_meter.h"
#include "offline_render.h"
#include "parameter_survey.h"
#include "parameter_table.h"
#include "plugin_controls.h"
#include "plugin_listing.h"
#include "plugin_locator.h"
#include "progress_bar.h"
#include "render_error.h"
#include "render_options.h"
#include "sample_rate_limit.h"
#include "sound_file.h"
#include "tempo_rule.h"
#include "vst_host.h"
#include "write_target.h"

using namespace render;
using kzuhost::displayWithUnit;

namespace {

const char* const kToolName = "tovikelst-render";
constexpr double kDefaultSampleRate = 44100.0;
// Longer parameter lists than this are left to --list.
constexpr int32_t kMaximumSummarisedParameters = 16;

// The number of the signal that asked the render to stop.
volatile std::sig_atomic_t interrupted = 0;

void onInterrupt(int signal) { interrupted = signal; }

// Values the display rounds away, by parameter index, as they were set.
using ShownValues = std::map<int32_t, std::string>;

// The render writes through a temporary file and a rename, which would
// replace the input if both names led to the same file.
void refuseSameFile(const std::string& input, const std::string& output) {
    if (sameFile(input, output))
        throw usageError("the output '" + output + "' is the input file; choose another name");
}

// A state is saved over nothing but an earlier state: never over the
// sounds of this run, nor over a file that holds anything else.
void refuseStateTarget(const WriteTarget& state, const RenderOptions& options) {
    const std::string quoted = "the state file '" + options.saveState + "'";
    if (!options.input.empty() && sameFile(options.saveState, options.input))
        throw usageError(quoted + " is the input file; choose another name");
    if (!options.output.empty() && sameFile(options.saveState, options.output))
        throw usageError(quoted + " is the output file; choose another name");
    if (state.stream) throw usageError(quoted + " is a device or FIFO, not a file; choose a file name");
}

void refuseForeignState(const WriteTarget& state, const kzuhost::Library& library, const std::string& named) {
    if (state.exists && !holdsStateOf(library, state.path))
        throw usageError("the state file '" + named +
                         "' exists and holds no state of this plug-in, so it is not replaced; choose another"
                         " name");
}

// The plug-in keeps running at its last rate when it refuses one, which
// here would be a render at the wrong rate.
void refuseSampleRate(kzuhost::Instance& instance, const InputSound& input, const std::string& path) {
    if (instance.effect()->uniqueID != tovi::kUniqueId || kzu::acceptableSampleRate(input.sampleRate()))
        return;
    char limit[32];
    std::snprintf(limit, sizeof limit, "%.0f", kzu::kMaximumSampleRate);
    throw RenderError("input '" + path + "' is at " + std::to_string(input.sampleRate()) + " Hz; " +
                      instance.effectName() + " runs at sample rates up to " + limit + " Hz");
}

std::string baseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string seconds(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", value);
    return text;
}

std::string tempoText(double bpm) { return render::numberText(bpm) + " BPM"; }

void note(const std::string& text) { std::fprintf(stderr, "%s: note: %s\n", kToolName, text.c_str()); }

void printSettings(kzuhost::Instance& instance, const RenderOptions& options, int32_t program,
                   const ShownValues& shown, bool rendering) {
    std::string line = instance.effectName();
    if (program >= 0) line += ", program " + std::to_string(program) + " \"" + instance.programName() + "\"";
    if (rendering) {
        if (options.tempo)
            line += ", " + tempoText(*options.tempo);
        else if (instance.effect()->uniqueID == tovi::kUniqueId)
            line +=
                ", no tempo given: the echo runs at " + tempoText(static_cast<double>(tovi::kFallbackTempo));
        else
            line += ", no tempo";
    }
    std::printf("%s\n", line.c_str());
    const int32_t count = instance.effect()->numParams;
    if (count < 1 || count > kMaximumSummarisedParameters) return;
    std::vector<std::string> values;
    for (int32_t i = 0; i < count; ++i) {
        const auto set = shown.find(i);
        const std::string value = set != shown.end() ? set->second : displayWithUnit(instance, i);
        values.push_back(instance.parameterName(i) + " " + value);
    }
    std::string joined;
    for (size_t i = 0; i < values.size(); ++i) joined += (i == 0 ? "" : ", ") + values[i];
    std::printf("  %s\n", joined.c_str());
}

void printReport(const RenderReport& report, const InputSound& input, const RenderOptions& options,
                 OutputFormat format, int outputChannels) {
    const double rate = input.sampleRate();
    const double inSeconds = static_cast<double>(report.inputFrames) / rate;
    const double outSeconds = static_cast<double>(report.outputFrames) / rate;
    const double tailSeconds = static_cast<double>(report.outputFrames - report.inputFrames) / rate;
    std::printf("in   %s: %s, %d ch, %d Hz, %s   peak %s   RMS %s\n", baseName(options.input).c_str(),
                input.formatName().c_str(), input.channels(), input.sampleRate(), seconds(inSeconds).c_str(),
                decibelsText(report.input.peak()).c_str(), decibelsText(report.input.rms()).c_str());
    std::printf("out  %s: %s, %d ch, %s = %s input + %s tail   peak %s   RMS %s\n",
                baseName(options.output).c_str(), describeFormat(format).c_str(), outputChannels,
                seconds(outSeconds).c_str(), seconds(inSeconds).c_str(), seconds(tailSeconds).c_str(),
                decibelsText(report.output.peak()).c_str(), decibelsText(report.output.rms()).c_str());
    const double processed = static_cast<double>(report.processedFrames) / rate;
    std::string line = "rendered in " + seconds(report.wallSeconds);
    if (report.wallSeconds > 0.0) {
        char speed[48];
        std::snprintf(speed, sizeof speed, ", %.1fx realtime", processed / report.wallSeconds);
        line += speed;
    }
    if (report.silenceLeftOut > 0)
        line += "; the " + seconds(static_cast<double>(report.silenceLeftOut) / rate) +
                " of silence after the last echo were left out";
    std::printf("%s\n", line.c_str());
}

void warn(const std::string& text) { std::fprintf(stderr, "%s: warning: %s\n", kToolName, text.c_str()); }

void printWarnings(const RenderReport& report, const InputSound& input, const RenderOptions& options) {
    // libsndfile announces "unknown" lengths as its largest count.
    const bool readShort = input.frames() != SF_COUNT_MAX && report.inputFrames < input.frames();
    if (readShort || input.headerOverstated())
        warn("'" + options.input +
             "' is shorter than its header says (a truncated file?); the render holds the " +
             seconds(static_cast<double>(report.inputFrames) / input.sampleRate()) + " that could be read");
    if (report.tailCapped) {
        char text[96];
        std::snprintf(text, sizeof text, "the echoes had not died away after %.0f s; cut there (set --tail)",
                      kTailCapSeconds);
        note(text);
    }
    if (report.clippedSamples > 0)
        warn(std::to_string(report.clippedSamples) +
             " samples above full scale were clipped; lower the volume or write --format wav32f");
    if (report.inputNonFiniteSamples > 0)
        warn("the input '" + options.input + "' holds " + std::to_string(report.inputNonFiniteSamples) +
             " samples that are not numbers (NaN or infinite); they came in with the input, not from the "
             "plug-in");
    else if (report.nonFiniteSamples > 0)
        warn("the plug-in produced " + std::to_string(report.nonFiniteSamples) +
             " samples that are not numbers");
}

// Tovi Kelst cuts a note value longer than its line to the line's length.
void noteDelayLimit(kzuhost::Instance& instance, const RenderOptions& options) {
    if (instance.effect()->uniqueID != tovi::kUniqueId ||
        instance.effect()->numParams != tovi::kParameterCount)
        return;
    const tovi::ParameterRow& row = tovi::kParameters[tovi::kTime];
    const float plain = row.minimum + instance.getParameter(tovi::kTime) * (row.maximum - row.minimum);
    const long label = std::lround(plain);
    if (label <= tovi::kSlap || label >= tovi::kRhythmCount) return;
    const tovi::Rhythm& rhythm = tovi::kRhythms[label];
    const float tempo = options.tempo ? static_cast<float>(*options.tempo) : tovi::kFallbackTempo;
    const float wanted = tovi::noteSeconds(static_cast<int32_t>(label), tempo);
    if (wanted <= tovi::kLongestDelaySeconds) return;
    char text[160];
    std::snprintf(
        text, sizeof text,
        "Time %s at %s would be %.2f s, longer than the delay reaches: the echoes come %.2f s apart",
        rhythm.label, tempoText(static_cast<double>(tempo)).c_str(), static_cast<double>(wanted),
        static_cast<double>(tovi::kLongestDelaySeconds));
    note(text);
}

// Channels of the file beyond the effect's inputs would go unheard.
void noteChannels(const InputSound& input, const AEffect& effect, const std::string& path) {
    const int channels = input.channels();
    const int inputs = effect.numInputs;
    if (channels <= 1 || channels <= inputs) return;
    if (inputs == 1) {
        note("'" + path + "' has " + std::to_string(channels) +
             " channels; the effect has one input and hears "
             "their mix");
    } else if (inputs >= 2) {
        const std::string taken = inputs == 2 ? "1 and 2" : "1 to " + std::to_string(inputs);
        const std::string left = channels == inputs + 1
                                     ? std::to_string(channels)
                                     : std::to_string(inputs + 1) + " to " + std::to_string(channels);
        note("'" + path + "' has " + std::to_string(channels) + " channels; the effect hears channels " +
             taken + ", and channel" + (channels == inputs + 1 ? " " : "s ") + left + " are left out");
    }
}

void printStateSaved(const std::string& path, size_t bytes) {
    std::printf("state saved to %s (%zu bytes); --load-state %s brings it back\n", path.c_str(), bytes,
                path.c_str());
}

int run(const std::vector<std::string>& arguments, const std::string& toolPath) {
    const RenderOptions options = parseRenderOptions(arguments);
    if (options.help) {
        std::fputs(usageText(kToolName).c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("%s %s\n", kToolName, KZU_VERSION);
        return 0;
    }
    const bool rendering = !options.input.empty();

    // What can fail without the plug-in fails first.
    OutputFormat format = OutputFormat::Wav24;
    std::unique_ptr<InputSound> input;
    if (rendering) {
        resolveWriteTarget(options.output, "the output", "out.wav");
        format = resolveOutputFormat(options.format, options.output);
        refuseSameFile(options.input, options.output);
    }
    WriteTarget stateTarget;
    if (!options.saveState.empty()) {
        stateTarget = resolveWriteTarget(options.saveState, "the state file", "sound.state");
        refuseStateTarget(stateTarget, options);
    }
    if (rendering) input.reset(new InputSound(options.input));

    const std::string pluginPath =
        options.plugin.empty() ? locateOwnPlugin(toolPath) : locatePlugin(options.plugin);
    std::string error;
    std::unique_ptr<kzuhost::Library> library = kzuhost::Library::open(pluginPath, error);
    if (!library) throw RenderError("cannot load plug-in: " + error);
    std::unique_ptr<kzuhost::Instance> instance = kzuhost::Instance::create(*library, error);
    if (!instance) throw RenderError(error);
    if (!options.saveState.empty()) refuseForeignState(stateTarget, *library, options.saveState);

    instance->dispatch(effOpen);
    if (rendering) refuseSampleRate(*instance, *input, options.input);
    instance->setSampleRate(rendering ? input->sampleRate() : kDefaultSampleRate);
    instance->setBlockSize(options.blockSize);
    int32_t program = -1;
    if (!options.program.empty()) program = chooseProgram(*instance, options.program);
    if (!options.loadState.empty()) loadStateFile(*instance, options.loadState);
    ShownValues shown;
    for (const auto& setting : options.settings) {
        const AppliedSetting applied = applySetting(*instance, setting.first, setting.second);
        if (!applied.note.empty()) note(applied.note);
        if (applied.shown.empty())
            shown.erase(applied.index);
        else
            shown[applied.index] = applied.shown;
    }

    if (options.list) {
        kzuhost::ListingStyle style;
        style.parameterHint = "set with --set NAME=TEXT";
        style.programHint = "choose with --program NAME or INDEX";
        kzuhost::printListing(stdout, *instance, pluginPath, style);
        return 0;
    }
    if (!rendering) {
        const size_t bytes = saveStateFile(*instance, stateTarget.path);
        if (!options.quiet) {
            printSettings(*instance, options, program, shown, false);
            printStateSaved(options.saveState, bytes);
        }
        return 0;
    }
    const int outputChannels = instance->effect()->numOutputs;
    if (outputChannels < 1) throw RenderError("the plug-in has no audio outputs to render");
    noteChannels(*input, *instance->effect(), options.input);
    noteDelayLimit(*instance, options);

    // From here on an interruption must still remove the temporary file.
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, onInterrupt);
    OutputSound output(options.output, format, outputChannels, input->sampleRate());
    for (const std::string& leftover : output.removedLeftovers())
        note("removed '" + leftover + "', left by an earlier render that was killed");
    if (!options.quiet) printSettings(*instance, options, program, shown, true);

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

    if (interrupted != 0) throw interruption(interrupted);
    // A state that cannot be saved fails the run before the output gets its name.
    const size_t stateBytes = options.saveState.empty() ? 0 : saveStateFile(*instance, stateTarget.path);
    output.commit();
    if (!options.quiet) {
        printReport(report, *input, options, format, outputChannels);
        if (!options.saveState.empty()) printStateSaved(options.saveState, stateBytes);
    }
    printWarnings(report, *input, options);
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
