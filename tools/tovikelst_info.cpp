// tovikelst-info: loads VST 2 plug-ins the way a host does (create, open,
// sample rate, block size) and prints what the host sees: identity, channels,
// flags, capabilities, parameters and programs. Any Linux VST 2 plug-in will
// do, not only ours.
#include <cstdio>
#include <string>
#include <vector>

#include "vst_host.h"

namespace {

std::string fourCharacters(int32_t id) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const unsigned c = (static_cast<uint32_t>(id) >> shift) & 0xffu;
        text += (c >= 0x20 && c < 0x7f) ? static_cast<char>(c) : '?';
    }
    return text;
}

std::string flagNames(int32_t flags) {
    static const struct {
        int32_t bit;
        const char* name;
    } known[] = {
        {effFlagsHasEditor, "hasEditor"},
        {effFlagsCanReplacing, "canReplacing"},
        {effFlagsProgramChunks, "programChunks"},
        {effFlagsIsSynth, "isSynth"},
        {effFlagsNoSoundInStop, "noSoundInStop"},
        {effFlagsCanDoubleReplacing, "canDoubleReplacing"},
    };
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%X", static_cast<unsigned>(flags));
    std::string text = hex;
    std::string names;
    int32_t rest = flags;
    for (const auto& flag : known) {
        if ((flags & flag.bit) == 0) continue;
        names += names.empty() ? "" : ", ";
        names += flag.name;
        rest &= ~flag.bit;
    }
    if (rest != 0) {
        std::snprintf(hex, sizeof hex, "0x%X", static_cast<unsigned>(rest));
        names += names.empty() ? "" : ", ";
        names += std::string("other bits ") + hex;
    }
    return names.empty() ? text : text + ": " + names;
}

const char* categoryName(VstIntPtr category) {
    // The published category numbers.
    static const char* const names[] = {"unknown",    "effect",      "synth",
                                        "analysis",   "mastering",   "spatializer",
                                        "room effect", "surround effect", "restoration",
                                        "offline",    "shell",       "generator"};
    if (category < 0 || category >= static_cast<VstIntPtr>(sizeof names / sizeof names[0]))
        return "?";
    return names[category];
}

std::string pinLabels(kzuhost::Instance& instance, int32_t opcode, int32_t count) {
    std::string labels;
    for (int32_t pin = 0; pin < count; ++pin) {
        VstPinProperties properties = {};
        if (instance.dispatch(opcode, pin, 0, &properties) == 0) return labels;
        properties.label[sizeof properties.label - 1] = '\0';
        labels += labels.empty() ? ": " : ", ";
        labels += properties.label;
    }
    return labels;
}

std::string capabilities(kzuhost::Instance& instance) {
    static const char* const asked[] = {"receiveVstEvents", "receiveVstMidiEvent",
                                        "sendVstEvents",    "sendVstMidiEvent",
                                        "receiveVstTimeInfo", "bypass", "offline"};
    std::string yes, no;
    for (const char* capability : asked) {
        const VstIntPtr answer = instance.canDo(capability);
        if (answer == 0) continue;  // no opinion
        std::string& list = answer > 0 ? yes : no;
        list += list.empty() ? "" : ", ";
        list += capability;
    }
    std::string text = yes.empty() ? "-" : yes;
    if (!no.empty()) text += "; not: " + no;
    return text;
}

size_t displayWidth(const std::string& text) {
    size_t characters = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++characters;  // UTF-8 continuation bytes take no room
    return characters;
}

std::string padded(const std::string& text, size_t width) {
    const size_t used = displayWidth(text);
    return used >= width ? text : text + std::string(width - used, ' ');
}

void printField(const std::string& key, const std::string& value) {
    std::printf("  %s%s\n", padded(key, 15).c_str(), value.c_str());
}

void printTable(const std::vector<std::vector<std::string>>& rows) {
    std::vector<size_t> widths;
    for (const auto& row : rows)
        for (size_t column = 0; column < row.size(); ++column) {
            if (widths.size() <= column) widths.push_back(0);
            if (displayWidth(row[column]) > widths[column]) widths[column] = displayWidth(row[column]);
        }
    for (const auto& row : rows) {
        std::string line = "    ";
        for (size_t column = 0; column < row.size(); ++column)
            line += column + 1 < row.size() ? padded(row[column], widths[column] + 2) : row[column];
        std::printf("%s\n", line.c_str());
    }
}

void printParameters(kzuhost::Instance& instance, int32_t count) {
    std::vector<std::vector<std::string>> rows = {
        {"#", "name", "unit", "display", "value", "automatable"}};
    for (int32_t index = 0; index < count; ++index) {
        char value[32];
        std::snprintf(value, sizeof value, "%.3f", static_cast<double>(instance.getParameter(index)));
        const bool automatable = instance.dispatch(effCanBeAutomated, index) != 0;
        rows.push_back({std::to_string(index), instance.parameterName(index),
                        instance.parameterLabel(index), instance.parameterDisplay(index), value,
                        automatable ? "yes" : "no"});
    }
    printTable(rows);
}

void printPrograms(kzuhost::Instance& instance, int32_t count, VstIntPtr current) {
    std::vector<std::vector<std::string>> rows;
    bool switched = false;
    for (int32_t program = 0; program < count; ++program) {
        char buffer[512] = {};
        std::string name;
        if (instance.dispatch(effGetProgramNameIndexed, program, 0, buffer) != 0) {
            buffer[sizeof buffer - 1] = '\0';
            name = buffer;
        } else {
            // Plug-ins without indexed names only tell the current program's.
            instance.setProgram(program);
            switched = true;
            name = instance.programName();
        }
        rows.push_back({std::to_string(program) + (program == current ? "*" : ""), name});
    }
    if (switched) instance.setProgram(static_cast<int32_t>(current));
    printTable(rows);
}

bool describe(const std::string& path) {
    std::string error;
    std::unique_ptr<kzuhost::Library> library = kzuhost::Library::open(path, error);
    if (!library) {
        std::fprintf(stderr, "tovikelst-info: %s\n", error.c_str());
        return false;
    }
    std::unique_ptr<kzuhost::Instance> instance = kzuhost::Instance::create(*library, error);
    if (!instance) {
        std::fprintf(stderr, "tovikelst-info: %s\n", error.c_str());
        return false;
    }
    instance->dispatch(effOpen);
    instance->setSampleRate(44100.0);
    instance->setBlockSize(512);
    const AEffect& effect = *instance->effect();

    char id[40];
    std::snprintf(id, sizeof id, "'%s' (0x%08X)", fourCharacters(effect.uniqueID).c_str(),
                  static_cast<unsigned>(effect.uniqueID));
    const VstIntPtr category = instance->dispatch(effGetPlugCategory);
    const VstIntPtr current = instance->dispatch(effGetProgram);
    std::printf("%s\n", path.c_str());
    printField("name", instance->effectName());
    printField("vendor", instance->vendorString());
    printField("product", instance->productString());
    printField("unique ID", id);
    printField("version", std::to_string(effect.version) + " (vendor version " +
                              std::to_string(instance->dispatch(effGetVendorVersion)) + ")");
    printField("VST version", std::to_string(instance->dispatch(effGetVstVersion)));
    printField("category", std::string(categoryName(category)) + " (" + std::to_string(category) + ")");
    printField("inputs", std::to_string(effect.numInputs) +
                             pinLabels(*instance, effGetInputProperties, effect.numInputs));
    printField("outputs", std::to_string(effect.numOutputs) +
                              pinLabels(*instance, effGetOutputProperties, effect.numOutputs));
    printField("flags", flagNames(effect.flags));
    printField("initial delay", std::to_string(effect.initialDelay) + " samples");
    printField("tail size", std::to_string(instance->dispatch(effGetTailSize)) + " samples");
    printField("can do", capabilities(*instance));
    printField("parameters", std::to_string(effect.numParams));
    printParameters(*instance, effect.numParams);
    printField("programs", std::to_string(effect.numPrograms) + " (* current)");
    printPrograms(*instance, effect.numPrograms, current);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: tovikelst-info PLUGIN.so...\n");
        return 2;
    }
    bool ok = true;
    for (int arg = 1; arg < argc; ++arg) {
        if (arg > 1) std::printf("\n");
        ok = describe(argv[arg]) && ok;
    }
    return ok ? 0 : 1;
}
