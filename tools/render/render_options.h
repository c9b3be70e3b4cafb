// The command line of tovikelst-render, parsed and checked for everything
// that can be judged without opening a file or loading the plug-in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace render {

enum class OutputFormat { FromName, Wav24, WavFloat, Flac };

struct RenderOptions {
    std::string input;
    std::string output;
    std::string plugin;   // empty: our own tovikelst.so
    std::string program;  // a name or an index; empty: the plug-in's own start
    std::vector<std::pair<std::string, std::string>> settings;  // --set NAME=TEXT, in order
    std::optional<double> tempo;
    int32_t blockSize = 512;
    std::optional<double> tailSeconds;  // empty: ring out until quiet
    std::string loadState;
    std::string saveState;
    OutputFormat format = OutputFormat::FromName;
    bool list = false;
    bool help = false;
    bool version = false;
    bool quiet = false;
};

constexpr int32_t kMaximumBlockSize = 65536;
constexpr double kMaximumTailSeconds = 3600.0;

// One option of the command line, as the parser, --help and the manual page
// know it.
struct OptionRow {
    const char* name;   // "--program"
    const char* alias;  // "-q", or null
    const char* value;  // the value's name in the help ("NAME|INDEX"), or null for a switch
    const char* help;   // --help's lines, '\n' between them
    void (*apply)(RenderOptions& options, const std::string& value);
};

std::vector<OptionRow> renderOptionTable();
// "--program NAME|INDEX", "--quiet, -q": as the help and the manual page show it.
std::string optionSignature(const OptionRow& option);

// Throws RenderError (usage) naming the problem and the valid choices.
RenderOptions parseRenderOptions(const std::vector<std::string>& arguments);

std::string usageText(const std::string& program);

}  // namespace render
