#include "render_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "level_meter.h"
#include "name_match.h"
#include "render_error.h"
#include "tempo_rule.h"

namespace render {

namespace {

double parseNumber(const std::string& option, const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(begin, &end);
    if (text.empty() || end == begin || *end != '\0' || errno == ERANGE || !std::isfinite(value))
        throw usageError(option + " takes a number, not '" + text + "'");
    return value;
}

OutputFormat parseFormat(const std::string& typed) {
    const std::string text = kzuhost::lowerCase(typed);
    if (text == "wav24") return OutputFormat::Wav24;
    if (text == "wav32f") return OutputFormat::WavFloat;
    if (text == "flac") return OutputFormat::Flac;
    throw usageError("unknown output format '" + typed + "'; formats: wav24, wav32f, flac");
}

}  // namespace

RenderOptions parseRenderOptions(const std::vector<std::string>& arguments) {
    RenderOptions options;
    std::vector<std::string> positional;
    bool optionsEnded = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            positional.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = argument;
        std::optional<std::string> attached;
        const size_t equals = argument.find('=');
        if (argument.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            name = argument.substr(0, equals);
            attached = argument.substr(equals + 1);
        }
        auto value = [&]() -> std::string {
            if (attached) return *attached;
            if (i + 1 >= arguments.size()) throw usageError(name + " needs a value; see --help");
            return arguments[++i];
        };
        auto flag = [&]() {
            if (attached) throw usageError(name + " takes no value");
        };

        if (name == "--help" || name == "-h") {
            flag();
            options.help = true;
        } else if (name == "--version") {
            flag();
            options.version = true;
        } else if (name == "--list") {
            flag();
            options.list = true;
        } else if (name == "--quiet" || name == "-q") {
            flag();
            options.quiet = true;
        } else if (name == "--plugin") {
            options.plugin = value();
            if (options.plugin.empty()) throw usageError("--plugin needs a file name");
        } else if (name == "--program") {
            options.program = value();
            if (options.program.empty()) throw usageError("--program needs a name or an index");
        } else if (name == "--set") {
            const std::string setting = value();
            const size_t split = setting.find('=');
            if (split == std::string::npos || split == 0)
                throw usageError("--set takes NAME=TEXT, e.g. --set Feedback=80, not '" + setting + "'");
            options.settings.emplace_back(setting.substr(0, split), setting.substr(split + 1));
        } else if (name == "--tempo") {
            const double bpm = parseNumber(name, value());
            // Outside this range Tovi Kelst would run at its fallback tempo
            // while the summary named the one given.
            if (!tovi::followsTempo(bpm))
                throw usageError("--tempo takes beats per minute above " + numberText(tovi::kSlowestTempo) +
                                 " and below " + numberText(tovi::kFastestTempo) +
                                 ", the tempos Tovi Kelst follows");
            options.tempo = bpm;
        } else if (name == "--block") {
            const double frames = parseNumber(name, value());
            if (frames < 1.0 || frames > kMaximumBlockSize || frames != std::floor(frames))
                throw usageError("--block takes a whole number of frames from 1 to " +
                                 std::to_string(kMaximumBlockSize));
            options.blockSize = static_cast<int32_t>(frames);
        } else if (name == "--tail") {
            const double seconds = parseNumber(name, value());
            if (seconds < 0.0 || seconds > kMaximumTailSeconds)
                throw usageError("--tail takes seconds from 0 to " +
                                 std::to_string(static_cast<int>(kMaximumTailSeconds)));
            options.tailSeconds = seconds;
        } else if (name == "--load-state") {
            options.loadState = value();
            if (options.loadState.empty()) throw usageError("--load-state needs a file name");
        } else if (name == "--save-state") {
            options.saveState = value();
            if (options.saveState.empty()) throw usageError("--save-state needs a file name");
        } else if (name == "--format") {
            options.format = parseFormat(value());
        } else {
            throw usageError("unknown option '" + name + "'; see --help");
        }
    }

    if (options.help || options.version) return options;
    if (options.list) {
        if (!positional.empty()) throw usageError("--list renders nothing; leave out the sound files");
        return options;
    }
    if (positional.empty() && !options.saveState.empty()) return options;  // only write a state
    if (positional.size() < 2)
        throw usageError(positional.empty() ? "no input and output file given; see --help"
                                            : "no output file given; see --help");
    if (positional.size() > 2)
        throw usageError("too many file names: '" + positional[2] + "'; give one input and one output");
    options.input = positional[0];
    options.output = positional[1];
    return options;
}

std::string usageText(const std::string& program) {
    return "Usage: " + program +
           " IN OUT [options]\n"
           "       " +
           program +
           " --list [--plugin FILE] [--program P] [--set NAME=TEXT]\n"
           "\n"
           "Runs a VST 2 effect (by default Tovi Kelst) over the sound file IN and writes\n"
           "the result to OUT. IN may be WAV, FLAC, AIFF or OGG; a mono file feeds both\n"
           "inputs, and its sample rate is the rate the effect runs at. OUT is written as\n"
           "24-bit WAV (.wav) or FLAC (.flac); a failed render leaves no file behind.\n"
           "\n"
           "Options:\n"
           "  --program NAME|INDEX  start from a factory program (\"haze\" finds \"Tovi Haze\")\n"
           "  --set NAME=TEXT       set a parameter as its display shows it, e.g.\n"
           "                        --set Time=1/4 --set Feedback=80 (repeatable); numbers\n"
           "                        are in the display's unit: Mix=0.5 is 0.5 %, not 50 %\n"
           "  --tempo BPM           host tempo, above 1 and below 999; without it the\n"
           "                        effect hears no tempo (Tovi Kelst then runs at 120)\n"
           "  --tail SECONDS        render this long after the input ends (default: until\n"
           "                        the echoes fall below -90 dBFS, at most 30 s)\n"
           "  --block N             frames per audio block (default 512)\n"
           "  --format F            wav24, wav32f (32-bit float WAV) or flac\n"
           "  --load-state FILE     restore a state saved with --save-state\n"
           "  --save-state FILE     save the effect's state after the render (alone, with\n"
           "                        no IN and OUT, it only saves the state)\n"
           "  --plugin FILE         another VST 2 effect (.so); a bare name is looked for\n"
           "                        in the usual VST folders\n"
           "  --list                show what a host sees: parameters, ranges, programs\n"
           "  --quiet               no progress bar and no summary\n"
           "  --version             the tool's version\n"
           "  --help                this text\n"
           "\n"
           "Settings are applied in this order: --program, --load-state, --set.\n"
           "Exit status: 0 done, 1 the render failed, 2 a mistake on the command line.\n";
}

}  // namespace render
