/*
 * Turns the argument list into a RenderOptions by looking up each option in one table, whose rows
 * carry a function that checks the value and stores it. The same table produces the help text, so
 * a new row reaches both the parser and --help. After the loop the file names are checked against
 * the chosen mode: help or version, listing, saving a state alone, or rendering. Mistakes are
 * thrown as usage errors, and no partly filled options are returned.
 */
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

// The whole text has to be a number: "12abc" stops at the "a" and is refused, as is an empty
// value. strtod also accepts "inf" and "nan", which the finite test turns away, so callers can
// compare ranges without meeting NaN.
double parseNumber(const std::string& option, const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtod sets errno on overflow or underflow but does not reset it on success, so an older
    // ERANGE would otherwise refuse a good number.
    errno = 0;
    const double value = std::strtod(begin, &end);
    if (text.empty() || end == begin || *end != '\0' || errno == ERANGE || !std::isfinite(value))
        throw usageError(option + " takes a number, not '" + text + "'");
    return value;
}

// Case is ignored in the comparison, but the error quotes the text as typed. FromName cannot be
// asked for by name; it is the state of an option not given.
OutputFormat parseFormat(const std::string& typed) {
    const std::string text = kzuhost::lowerCase(typed);
    if (text == "wav24") return OutputFormat::Wav24;
    if (text == "wav32f") return OutputFormat::WavFloat;
    if (text == "flac") return OutputFormat::Flac;
    throw usageError("unknown output format '" + typed + "'; formats: wav24, wav32f, flac");
}

void setTempo(RenderOptions& options, const std::string& text) {
    const double bpm = parseNumber("--tempo", text);
    // Outside this range Tovi Kelst would run at its fallback tempo while
    // the summary named the one given.
    if (!tovi::followsTempo(bpm))
        throw usageError("--tempo takes beats per minute above " + numberText(tovi::kSlowestTempo) +
                         " and below " + numberText(tovi::kFastestTempo) + ", the tempos Tovi Kelst follows");
    options.tempo = bpm;
}

// The value is read as a double so that a fraction such as 512.5 is refused instead of being cut
// to 512. The range is checked before the cast, so the result fits an int32_t.
void setBlock(RenderOptions& options, const std::string& text) {
    const double frames = parseNumber("--block", text);
    if (frames < 1.0 || frames > kMaximumBlockSize || frames != std::floor(frames))
        throw usageError("--block takes a whole number of frames from 1 to " +
                         std::to_string(kMaximumBlockSize));
    options.blockSize = static_cast<int32_t>(frames);
}

// Zero is a valid tail and differs from no tail option: an empty optional means ringing out until
// quiet.
void setTail(RenderOptions& options, const std::string& text) {
    const double seconds = parseNumber("--tail", text);
    if (seconds < 0.0 || seconds > kMaximumTailSeconds)
        throw usageError("--tail takes seconds from 0 to " +
                         std::to_string(static_cast<int>(kMaximumTailSeconds)));
    options.tailSeconds = seconds;
}

// The split is at the first "=", so the text may contain further ones. "Mix=" passes here with an
// empty text, while "=5" has no name and is refused. Repeated settings are appended and keep their
// order.
void addSetting(RenderOptions& options, const std::string& setting) {
    const size_t split = setting.find('=');
    if (split == std::string::npos || split == 0)
        throw usageError("--set takes NAME=TEXT, e.g. --set Feedback=80, not '" + setting + "'");
    options.settings.emplace_back(setting.substr(0, split), setting.substr(split + 1));
}

// An empty string in RenderOptions means that the option was not given, so an explicit
// "--program=" would be silently ignored if it were stored.
std::string nonEmpty(const std::string& text, const char* what) {
    if (text.empty()) throw usageError(what);
    return text;
}

// Every option once: the parser and --help read this table, and a test
// holds the manual page's OPTIONS to it.
const OptionRow kOptions[] = {
    {"--program", nullptr, "NAME|INDEX", "start from a factory program (\"haze\" finds \"Tovi Haze\")",
     [](RenderOptions& o, const std::string& v) {
         o.program = nonEmpty(v, "--program needs a name or an index");
     }},
    {"--set", nullptr, "NAME=TEXT",
     "set a parameter as its display shows it, e.g.\n"
     "--set Time=1/4 --set Feedback=80 (repeatable); numbers\n"
     "are in the display's unit: Mix=0.5 is 0.5 %, not 50 %",
     addSetting},
    {"--tempo", nullptr, "BPM",
     "host tempo, above 1 and below 999; without it the\n"
     "effect hears no tempo (Tovi Kelst then runs at 120)",
     setTempo},
    {"--tail", nullptr, "SECONDS",
     "render this long after the input ends (default: until\n"
     "the echoes fall below -90 dBFS, at most 30 s)",
     setTail},
    {"--block", nullptr, "N", "frames per audio block (default 512)", setBlock},
    {"--format", nullptr, "F", "wav24, wav32f (32-bit float WAV) or flac",
     [](RenderOptions& o, const std::string& v) { o.format = parseFormat(v); }},
    {"--load-state", nullptr, "FILE", "restore a state saved with --save-state",
     [](RenderOptions& o, const std::string& v) {
         o.loadState = nonEmpty(v, "--load-state needs a file name");
     }},
    {"--save-state", nullptr, "FILE",
     "save the effect's state after the render (alone, with\n"
     "no IN and OUT, it only saves the state)",
     [](RenderOptions& o, const std::string& v) {
         o.saveState = nonEmpty(v, "--save-state needs a file name");
     }},
    {"--plugin", nullptr, "FILE",
     "another VST 2 effect (.so); a bare name is looked for\n"
     "in the usual VST folders",
     [](RenderOptions& o, const std::string& v) { o.plugin = nonEmpty(v, "--plugin needs a file name"); }},
    {"--list", nullptr, nullptr, "show what a host sees: parameters, ranges, programs",
     [](RenderOptions& o, const std::string&) { o.list = true; }},
    {"--quiet", "-q", nullptr, "no progress bar and no summary",
     [](RenderOptions& o, const std::string&) { o.quiet = true; }},
    {"--help", "-h", nullptr, "this text", [](RenderOptions& o, const std::string&) { o.help = true; }},
    {"--version", nullptr, nullptr, "the tool's version",
     [](RenderOptions& o, const std::string&) { o.version = true; }},
};

// Names must match exactly, abbreviations included in what is refused. The null test on the alias
// is required, since comparing a std::string with a null pointer is undefined. The answer points
// into the static table and stays valid.
const OptionRow* findOption(const std::string& name) {
    for (const OptionRow& option : kOptions)
        if (name == option.name || (option.alias != nullptr && name == option.alias)) return &option;
    return nullptr;
}

}  // namespace

std::string optionSignature(const OptionRow& option) {
    std::string signature = option.name;
    if (option.value != nullptr) signature += std::string(" ") + option.value;
    if (option.alias != nullptr) signature += std::string(", ") + option.alias;
    return signature;
}

std::vector<OptionRow> renderOptionTable() {
    return std::vector<OptionRow>(std::begin(kOptions), std::end(kOptions));
}

// Options and file names may be mixed in any order. Values are applied as they are met, so a
// repeated option replaces the earlier value, except --set, which collects.
RenderOptions parseRenderOptions(const std::vector<std::string>& arguments) {
    RenderOptions options;
    std::vector<std::string> positional;
    bool optionsEnded = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A lone "-" and an empty argument are too short to be options and count as file names.
        // After "--" this holds for everything, which allows a file name that starts with a dash.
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
        // Long options alone can carry a value after "="; "-q=1" stays whole and is unknown.
        // "--set=Mix=50" splits at the first "=" into "--set" and "Mix=50", which addSetting then
        // splits again.
        if (argument.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            name = argument.substr(0, equals);
            attached = argument.substr(equals + 1);
        }
        const OptionRow* option = findOption(name);
        if (option == nullptr) throw usageError("unknown option '" + name + "'; see --help");
        if (option->value == nullptr) {
            // The optional tells an empty attached value from none, so "--list=" is refused too.
            if (attached) throw usageError(name + " takes no value");
            option->apply(options, "");
            continue;
        }
        if (!attached && i + 1 >= arguments.size()) throw usageError(name + " needs a value; see --help");
        // The next argument is taken as the value even when it starts with a dash, so "--tail -1"
        // reaches the range check and gets its message. The increment keeps the value from being
        // parsed again as an argument.
        option->apply(options, attached ? *attached : arguments[++i]);
    }

    // Help and version need no file names, so they return before those checks. A bad option
    // anywhere on the line has already thrown in the loop.
    if (options.help || options.version) return options;
    if (options.list) {
        if (!positional.empty()) throw usageError("--list renders nothing; leave out the sound files");
        return options;
    }
    if (positional.empty() && !options.saveState.empty()) return options;  // only write a state
    // With --save-state, no file names at all is accepted above, but a single one is still refused
    // here.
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
    std::string text = "Usage: " + program + " IN OUT [options]\n       " + program +
                       " --list [--plugin FILE] [--program P] [--set NAME=TEXT]\n"
                       "\n"
                       "Runs a VST 2 effect (by default Tovi Kelst) over the sound file IN and writes\n"
                       "the result to OUT. IN may be WAV, FLAC, AIFF or OGG; a mono file feeds both\n"
                       "inputs, and its sample rate is the rate the effect runs at. OUT is written as\n"
                       "24-bit WAV (.wav) or FLAC (.flac); a failed render leaves no file behind.\n"
                       "\n"
                       "Options:\n";
    // The help texts start at this column, counted from zero.
    constexpr size_t kHelpColumn = 24;
    for (const OptionRow& option : kOptions) {
        std::string line = "  " + optionSignature(option);
        // At least two spaces separate the signature from its help. "  --program NAME|INDEX" is 22
        // characters and just fits with 2 spaces; a longer one would push its first help line to
        // the right. Testing the fit first also keeps the unsigned subtraction from wrapping.
        line += line.size() + 2 <= kHelpColumn ? std::string(kHelpColumn - line.size(), ' ') : "  ";
        // A newline in the help text is followed by the indent, so continuation lines align with
        // the first.
        for (const char* c = option.help; *c != '\0'; ++c)
            line += *c == '\n' ? "\n" + std::string(kHelpColumn, ' ') : std::string(1, *c);
        text += line + "\n";
    }
    return text +
           "\n"
           "Settings are applied in this order: --program, --load-state, --set.\n"
           "Exit status: 0 done, 1 the render failed, 2 a mistake on the command line.\n";
}

}  // namespace render
