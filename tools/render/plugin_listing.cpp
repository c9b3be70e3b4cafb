/*
 * Prints what a plug-in reports about itself: its identity, then a table of parameters, then its
 * programs with the current one starred. The facts come partly from dispatcher calls and partly
 * from the AEffect struct. Parameters are surveyed in full before the table starts, because the
 * column widths depend on the longest name and value.
 */
#include "plugin_listing.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "parameter_survey.h"

namespace render {

std::string uniqueIdText(int32_t id) {
    // Shifting an unsigned copy avoids sign extension when the top byte is 0x80 or more.
    const uint32_t bits = static_cast<uint32_t>(id);
    std::string text = "'";
    // The highest byte comes first, so 0x4B6D546B reads 'KmTk' followed by the same number in hex.
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((bits >> shift) & 0xFF);
        // One unprintable byte discards the characters gathered so far and answers the bare
        // number. The cast matters: isprint is undefined for negative char values.
        if (!std::isprint(static_cast<unsigned char>(c))) {
            char number[16];
            std::snprintf(number, sizeof number, "0x%08X", bits);
            return number;
        }
        text += c;
    }
    char hex[16];
    std::snprintf(hex, sizeof hex, " (0x%08X)", bits);
    return text + "'" + hex;
}

void printListing(std::FILE* stream, kzuhost::Instance& instance, const std::string& path) {
    const AEffect* effect = instance.effect();
    const std::string name = instance.effectName();
    const std::string vendor = instance.vendorString();
    const VstIntPtr category = instance.dispatch(effGetPlugCategory);
    std::fprintf(stream, "%s by %s, version %ld\n", name.empty() ? "(unnamed)" : name.c_str(),
                 vendor.empty() ? "(unknown vendor)" : vendor.c_str(),
                 static_cast<long>(instance.dispatch(effGetVendorVersion)));
    std::fprintf(stream, "  file        %s\n", path.c_str());
    std::fprintf(stream, "  unique ID   %s\n", uniqueIdText(effect->uniqueID).c_str());
    std::fprintf(stream, "  kind        %s, %d in, %d out, latency %d, tail %ld samples%s\n",
                 category == kPlugCategSynth ? "instrument" : "effect", effect->numInputs, effect->numOutputs,
                 effect->initialDelay, static_cast<long>(instance.dispatch(effGetTailSize)),
                 (effect->flags & effFlagsProgramChunks) != 0 ? ", state chunks" : "");

    const int32_t count = effect->numParams;
    std::vector<ParameterInfo> parameters;
    // The starting widths are the lengths of the headings "name" and "value", so short entries
    // cannot push the headings out of line.
    size_t nameWidth = 4;
    size_t valueWidth = 5;
    for (int32_t i = 0; i < count; ++i) {
        parameters.push_back(surveyParameter(instance, i));
        nameWidth = std::max(nameWidth, parameters.back().name.size());
        valueWidth = std::max(valueWidth, parameters.back().display.size());
    }
    std::fprintf(stream, "\nParameters (set with --set NAME=TEXT)\n");
    std::fprintf(stream, "  %3s  %-*s  %-*s  %s\n", "#", static_cast<int>(nameWidth), "name",
                 static_cast<int>(valueWidth), "value", "accepts");
    for (int32_t i = 0; i < count; ++i) {
        const ParameterInfo& info = parameters[static_cast<size_t>(i)];
        std::fprintf(stream, "  %3d  %-*s  %-*s  %s\n", i, static_cast<int>(nameWidth), info.name.c_str(),
                     static_cast<int>(valueWidth), info.display.c_str(), acceptedValues(info).c_str());
    }

    const std::vector<std::string> programs = programNames(instance);
    const VstIntPtr current = instance.dispatch(effGetProgram);
    std::fprintf(stream, "\nPrograms (choose with --program NAME or INDEX)\n");
    // The index is converted to the signed type of the answer, so a negative current program stars
    // no row.
    for (size_t i = 0; i < programs.size(); ++i)
        std::fprintf(stream, "  %s%2zu  %s\n", static_cast<VstIntPtr>(i) == current ? "*" : " ", i,
                     programs[i].c_str());
}

}  // namespace render
