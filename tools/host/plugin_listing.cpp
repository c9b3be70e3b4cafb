/*
 * Prints a plug-in's identity, parameters and programs to a stream as aligned text. printListing
 * asks the instance through its dispatcher, and through the survey for parameters and programs. It
 * gathers each table as rows of strings before printing it, because the column widths depend on
 * all the rows. The helpers turn raw numbers, flags and answers into text and keep nothing between
 * calls. The instance has to be open, since its effect record is read directly, and the survey
 * moves its parameters for a while.
 */
#include "plugin_listing.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "name_match.h"
#include "parameter_survey.h"

namespace kzuhost {

namespace {

// The format must take exactly one unsigned int. The longest one used here, " (0x%08X)", gives 13
// characters, well within the buffer.
std::string hexText(uint32_t bits, const char* format) {
    char text[24];
    std::snprintf(text, sizeof text, format, bits);
    return text;
}

std::string flagNames(int32_t flags) {
    static const struct {
        int32_t bit;
        const char* name;
    } known[] = {
        {effFlagsHasEditor, "hasEditor"},         {effFlagsCanReplacing, "canReplacing"},
        {effFlagsProgramChunks, "programChunks"}, {effFlagsIsSynth, "isSynth"},
        {effFlagsNoSoundInStop, "noSoundInStop"}, {effFlagsCanDoubleReplacing, "canDoubleReplacing"},
    };
    std::vector<std::string> names;
    // Starts with all the bits and loses each one that is named, so what remains at the end is
    // what the table does not know.
    int32_t rest = flags;
    for (const auto& flag : known) {
        if ((flags & flag.bit) == 0) continue;
        names.push_back(flag.name);
        rest &= ~flag.bit;
    }
    // Unknown bits are shown rather than dropped: 0x40000000 alone gives "0x40000000: other bits
    // 0x40000000".
    if (rest != 0) names.push_back("other bits " + hexText(static_cast<uint32_t>(rest), "0x%X"));
    const std::string hex = hexText(static_cast<uint32_t>(flags), "0x%X");
    // Leftover bits get an entry too, so the list is empty only for flags of zero, which print as
    // "0x0".
    return names.empty() ? hex : hex + ": " + joinNames(names);
}

// The position in the table is the category number, so the order of the entries matters. The
// number is printed as well: 2 gives "synth (2)", while 12, one past the end, gives "? (12)".
std::string categoryName(VstIntPtr category) {
    // The published category numbers.
    static const char* const names[] = {"unknown",     "effect",      "synth",       "analysis",
                                        "mastering",   "spatializer", "room effect", "surround effect",
                                        "restoration", "offline",     "shell",       "generator"};
    const bool known = category >= 0 && category < static_cast<VstIntPtr>(sizeof names / sizeof names[0]);
    return std::string(known ? names[category] : "?") + " (" + std::to_string(category) + ")";
}

// Asks for the pins one by one, with the pin number as the dispatcher's index, and stops at the
// first the plug-in does not answer. The count from the effect record comes first either way, so a
// plug-in without pin properties still shows "2".
std::string pinLabels(Instance& instance, int32_t opcode, int32_t count) {
    std::vector<std::string> labels;
    for (int32_t pin = 0; pin < count; ++pin) {
        VstPinProperties properties = {};
        if (instance.dispatch(opcode, pin, 0, &properties) == 0) break;
        // The plug-in fills this array, so it is terminated here before it is read as a C string.
        properties.label[sizeof properties.label - 1] = '\0';
        labels.push_back(properties.label);
    }
    return std::to_string(count) + (labels.empty() ? "" : ": " + joinNames(labels));
}

std::string capabilities(Instance& instance) {
    static const char* const asked[] = {"receiveVstEvents", "receiveVstMidiEvent", "sendVstEvents",
                                        "sendVstMidiEvent", "receiveVstTimeInfo",  "bypass",
                                        "offline"};
    std::vector<std::string> yes, no;
    for (const char* capability : asked) {
        const VstIntPtr answer = instance.canDo(capability);
        // A positive answer is a yes and a negative one a clear no. A capability answered with 0
        // appears in neither list.
        if (answer > 0) yes.push_back(capability);
        if (answer < 0) no.push_back(capability);  // 0: no opinion
    }
    std::string text = yes.empty() ? "-" : joinNames(yes);
    if (!no.empty()) text += "; not: " + joinNames(no);
    return text;
}

// Counts UTF-8 characters instead of bytes, so that a name with an accented letter lines up: "é"
// is two bytes, of which only the first is counted.
size_t displayWidth(const std::string& text) {
    size_t characters = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++characters;  // UTF-8 continuation bytes take no room
    return characters;
}

// Text that is already wide enough comes back whole, never cut. The check also keeps the unsigned
// subtraction from wrapping around.
std::string padded(const std::string& text, size_t width) {
    const size_t used = displayWidth(text);
    return used >= width ? text : text + std::string(width - used, ' ');
}

void printField(std::FILE* stream, const std::string& key, const std::string& value) {
    std::fprintf(stream, "  %s%s\n", padded(key, 12).c_str(), value.c_str());
}

// Columns two blanks apart, the first right-aligned (an index), the last as long as it is.
void printTable(std::FILE* stream, const std::vector<std::vector<std::string>>& rows) {
    // The first pass finds the widest cell of each column, the second prints. The list grows as
    // longer rows turn up, so rows may differ in length.
    std::vector<size_t> widths;
    for (const auto& row : rows)
        for (size_t column = 0; column < row.size(); ++column) {
            if (widths.size() <= column) widths.push_back(0);
            widths[column] = std::max(widths[column], displayWidth(row[column]));
        }
    for (const auto& row : rows) {
        std::string line = "  ";
        for (size_t column = 0; column < row.size(); ++column) {
            const std::string& cell = row[column];
            // Right alignment keeps the numbers in line when the current program carries a mark:
            // next to "* 10", a plain "3" gets three blanks in front.
            if (column == 0)
                line += std::string(widths[0] - std::min(widths[0], displayWidth(cell)), ' ') + cell;
            else
                line += "  " + (column + 1 < row.size() ? padded(cell, widths[column]) : cell);
        }
        std::fprintf(stream, "%s\n", line.c_str());
    }
}

std::string heading(const char* title, const std::string& hint) {
    return hint.empty() ? title : std::string(title) + " (" + hint + ")";
}

}  // namespace

// Takes the bytes from the highest down, which is the order the four characters are read in: 0x4B
// gives 'K' first. A single unprintable byte drops the quoted form altogether.
std::string uniqueIdText(int32_t id) {
    const uint32_t bits = static_cast<uint32_t>(id);
    std::string text = "'";
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((bits >> shift) & 0xFF);
        // isprint is only defined for unsigned char values and EOF, hence the cast for bytes from
        // 0x80 up.
        if (!std::isprint(static_cast<unsigned char>(c))) return hexText(bits, "0x%08X");
        text += c;
    }
    return text + "'" + hexText(bits, " (0x%08X)");
}

void printListing(std::FILE* stream, Instance& instance, const std::string& path, const ListingStyle& style) {
    const AEffect* effect = instance.effect();
    const std::string name = instance.effectName();
    const std::string vendor = instance.vendorString();
    // Kept because it is used twice: for the kind line and, with details, for the category line.
    const VstIntPtr category = instance.dispatch(effGetPlugCategory);
    std::fprintf(stream, "%s by %s, version %ld\n", name.empty() ? "(unnamed)" : name.c_str(),
                 vendor.empty() ? "(unknown vendor)" : vendor.c_str(),
                 static_cast<long>(instance.dispatch(effGetVendorVersion)));
    printField(stream, "file", path);
    printField(stream, "unique ID", uniqueIdText(effect->uniqueID));
    printField(stream, "kind",
               std::string(category == kPlugCategSynth ? "instrument" : "effect") + ", " +
                   std::to_string(effect->numInputs) + " in, " + std::to_string(effect->numOutputs) +
                   " out, latency " + std::to_string(effect->initialDelay) + ", tail " +
                   std::to_string(instance.dispatch(effGetTailSize)) + " samples" +
                   ((effect->flags & effFlagsProgramChunks) != 0 ? ", state chunks" : ""));
    if (style.details) {
        printField(stream, "product", instance.productString());
        printField(stream, "versions",
                   "AEffect " + std::to_string(effect->version) + ", VST " +
                       std::to_string(instance.dispatch(effGetVstVersion)));
        printField(stream, "category", categoryName(category));
        printField(stream, "inputs", pinLabels(instance, effGetInputProperties, effect->numInputs));
        printField(stream, "outputs", pinLabels(instance, effGetOutputProperties, effect->numOutputs));
        printField(stream, "flags", flagNames(effect->flags));
        printField(stream, "can do", capabilities(instance));
    }

    // The header row and the rows below are built in the same order: the two detail columns go in
    // before "accepts" in both. A column added to one has to be added to the other at the same
    // place.
    std::vector<std::vector<std::string>> parameters = {{"#", "name", "value"}};
    if (style.details) parameters[0].insert(parameters[0].end(), {"normalised", "automatable"});
    parameters[0].push_back("accepts");
    for (int32_t index = 0; index < effect->numParams; ++index) {
        const ParameterInfo info = surveyParameter(instance, index);
        std::vector<std::string> row = {std::to_string(index), info.name, info.display};
        if (style.details) {
            char normalised[32];
            // Read after the survey has put the parameter back, so this is the instance's own
            // value and not one of the steps tried.
            std::snprintf(normalised, sizeof normalised, "%.3f",
                          static_cast<double>(instance.getParameter(index)));
            row.insert(row.end(),
                       {normalised, instance.dispatch(effCanBeAutomated, index) != 0 ? "yes" : "no"});
        }
        row.push_back(acceptedValues(info));
        parameters.push_back(row);
    }
    // The survey is complete before the heading is printed.
    std::fprintf(stream, "\n%s\n", heading("Parameters", style.parameterHint).c_str());
    printTable(stream, parameters);

    const std::vector<std::string> programs = programNames(instance);
    // Asked after programNames, which may switch through the programs and back, so the mark goes
    // to the program that is selected once it is done.
    const VstIntPtr current = instance.dispatch(effGetProgram);
    std::vector<std::vector<std::string>> rows;
    for (size_t i = 0; i < programs.size(); ++i)
        rows.push_back({(static_cast<VstIntPtr>(i) == current ? "* " : "") + std::to_string(i), programs[i]});
    std::fprintf(stream, "\n%s\n", heading("Programs", style.programHint).c_str());
    printTable(stream, rows);
}

}  // namespace kzuhost
