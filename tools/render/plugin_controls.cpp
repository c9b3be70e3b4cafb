/*
 * Turns what a user types for programs, parameters and state files into calls on a plug-in
 * instance. Names are matched against the instance's own lists, and an ambiguous or unknown one
 * ends in a usage error naming the choices. A parameter's text goes to the plug-in first; if
 * refused, it is compared with the surveyed step labels or, where there are no steps, its number
 * is searched for through the displayed value. State moves as one chunk under the same size limit
 * in both directions, and holdsStateOf tries a file on an instance of its own.
 */
#include "plugin_controls.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "level_meter.h"
#include "name_match.h"
#include "parameter_survey.h"
#include "pending_file.h"
#include "render_error.h"

namespace render {

using kzuhost::acceptedValues;
using kzuhost::displayWithUnit;
using kzuhost::joinNames;
using kzuhost::lowerCase;
using kzuhost::matchName;
using kzuhost::NameMatch;
using kzuhost::ParameterInfo;
using kzuhost::parameterNames;
using kzuhost::programNames;
using kzuhost::surveyParameter;

namespace {

bool isIndex(const std::string& text) {
    // Six digits at most keep the later strtol clear of overflow; "12" passes, "-1" and "1.5" do
    // not.
    if (text.empty() || text.size() > 6) return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

std::string numbered(const std::vector<std::string>& names) {
    std::vector<std::string> lines;
    for (size_t i = 0; i < names.size(); ++i) lines.push_back(std::to_string(i) + " " + names[i]);
    return joinNames(lines);
}

bool hasStateChunks(kzuhost::Instance& instance) {
    return (instance.effect()->flags & effFlagsProgramChunks) != 0;
}

// The number at the start of a text, when there is one.
bool leadingNumber(const std::string& text, double& number) {
    const char* begin = text.c_str();
    char* end = nullptr;
    number = std::strtod(begin, &end);
    return end != begin;
}

// "slap" for "Slap", "80" for "80 %", "1" for "1.000000".
bool sameLabel(const std::string& label, const std::string& text, const std::string& unit) {
    const std::string typed = lowerCase(text);
    if (lowerCase(label) == typed) return true;
    if (!unit.empty() && lowerCase(label) == typed + " " + lowerCase(unit)) return true;
    double typedNumber = 0.0;
    double labelNumber = 0.0;
    char* end = nullptr;
    typedNumber = std::strtod(text.c_str(), &end);
    // The typed text has to be a number to its last character, while the label may go on after its
    // own: "80" fits "80 %", "80x" does not.
    return !text.empty() && *end == '\0' && leadingNumber(label, labelNumber) && labelNumber == typedNumber;
}

// Reading a display means moving the parameter there, so the caller has to set the value it
// finally wants.
double shownNumber(kzuhost::Instance& instance, int32_t index, float normalised, bool& ok) {
    instance.setParameter(index, normalised);
    double number = 0.0;
    ok = leadingNumber(instance.parameterDisplay(index), number);
    return number;
}

// For plug-ins that refuse effString2Parameter: the normalised value whose
// display shows the number, found by bisection on the assumption that the
// display moves one way only. Outside the shown range the nearer end is set
// and the note says so.
bool findByDisplay(kzuhost::Instance& instance, int32_t index, double wanted, std::string& note) {
    const float before = instance.getParameter(index);
    bool lowOk = false;
    bool highOk = false;
    const double low = shownNumber(instance, index, 0.0f, lowOk);
    const double high = shownNumber(instance, index, 1.0f, highOk);
    // Without a number at both ends, or with the same one, there is no direction to search in. The
    // old value is put back so that the failed attempt does not leave the parameter at an end.
    if (!lowOk || !highOk || low == high) {
        instance.setParameter(index, before);
        return false;
    }
    const bool rising = high > low;
    float lower = 0.0f;
    float upper = 1.0f;
    if ((rising && wanted <= low) || (!rising && wanted >= low)) {
        // Both bounds now sit on one end, so the midpoint taken below is exactly 0, or exactly 1
        // in the next branch.
        upper = 0.0f;
    } else if ((rising && wanted >= high) || (!rising && wanted <= high)) {
        lower = 1.0f;
    } else {
        for (int step = 0; step < 40; ++step) {
            const float middle = 0.5f * (lower + upper);
            bool ok = false;
            const double shown = shownNumber(instance, index, middle, ok);
            if (!ok) break;
            // A falling display reverses the move. From 100 down to 0 with 80 wanted, the middle
            // 0.5 shows 50, which is too small, so upper drops to 0.5 and the search goes on at
            // 0.25.
            if ((shown < wanted) == rising)
                lower = middle;
            else
                upper = middle;
        }
    }
    const float chosen = (lower + upper) * 0.5f;
    instance.setParameter(index, chosen);
    bool ok = false;
    const double shown = shownNumber(instance, index, chosen, ok);
    // Only a result at either end earns the note; in between, 33 shown for 33.4 is the display's
    // rounding and passes without one.
    if (std::fabs(shown - wanted) > 1e-6 * (std::fabs(wanted) + 1.0) && (chosen <= 0.0f || chosen >= 1.0f))
        note = "lies outside its range: set to " + displayWithUnit(instance, index);
    return true;
}

}  // namespace

int32_t chooseProgram(kzuhost::Instance& instance, const std::string& typed) {
    const std::vector<std::string> names = programNames(instance);
    NameMatch match = matchName(typed, names);
    // Names win over numbers: the index is tried only when nothing matched and nothing was a
    // candidate. One past the last program falls through to the error.
    if (match.index < 0 && match.candidates.empty() && isIndex(typed)) {
        const long index = std::strtol(typed.c_str(), nullptr, 10);
        if (index < static_cast<long>(names.size())) match.index = static_cast<int>(index);
    }
    if (match.index < 0) {
        if (!match.candidates.empty()) {
            std::vector<std::string> candidates;
            for (int i : match.candidates) candidates.push_back(names[static_cast<size_t>(i)]);
            throw usageError("program '" + typed + "' is ambiguous: " + joinNames(candidates));
        }
        throw usageError("unknown program '" + typed + "'; programs: " + numbered(names));
    }
    instance.setProgram(match.index);
    return match.index;
}

void loadStateFile(kzuhost::Instance& instance, const std::string& path) {
    if (!hasStateChunks(instance))
        throw RenderError("this plug-in keeps no state chunk, so --load-state cannot restore one");
    const std::vector<uint8_t> bytes = readWholeFile(path, "state", kMaximumStateBytes);
    if (bytes.empty()) throw RenderError("state file '" + path + "' is empty");
    if (!instance.setChunk(bytes))
        throw RenderError("the plug-in refused the state in '" + path + "' (a state of another plug-in?)");
}

// The checks come before the write, so a refused save leaves a file already at path as it was.
size_t saveStateFile(kzuhost::Instance& instance, const std::string& path) {
    if (!hasStateChunks(instance))
        throw RenderError("this plug-in keeps no state chunk, so --save-state cannot save one");
    const std::vector<uint8_t> bytes = instance.getChunk();
    if (bytes.empty()) throw RenderError("the plug-in handed out no state");
    if (bytes.size() > kMaximumStateBytes)
        throw RenderError("the plug-in's state is larger than " + std::to_string(kMaximumStateBytes) +
                          " bytes, more than --load-state reads back");
    writeFileAtomically(path, bytes);
    return bytes.size();
}

// An unreadable or oversized file answers false instead of throwing, as does a plug-in without
// state chunks.
bool holdsStateOf(const kzuhost::Library& library, const std::string& path) {
    std::vector<uint8_t> bytes;
    try {
        bytes = readWholeFile(path, "state", kMaximumStateBytes);
    } catch (const RenderError&) {
        return false;
    }
    std::string error;
    const std::unique_ptr<kzuhost::Instance> fresh = kzuhost::Instance::create(library, error);
    if (!fresh || bytes.empty()) return false;
    fresh->dispatch(effOpen);
    return hasStateChunks(*fresh) && fresh->setChunk(bytes);
}

AppliedSetting applySetting(kzuhost::Instance& instance, const std::string& name, const std::string& text) {
    const std::vector<std::string> names = parameterNames(instance);
    const NameMatch match = matchName(name, names);
    if (match.index < 0) {
        if (!match.candidates.empty()) {
            std::vector<std::string> candidates;
            for (int i : match.candidates) candidates.push_back(names[static_cast<size_t>(i)]);
            throw usageError("parameter '" + name + "' is ambiguous: " + joinNames(candidates));
        }
        throw usageError("unknown parameter '" + name + "'; parameters: " + joinNames(names));
    }
    AppliedSetting applied;
    const int32_t index = match.index;
    applied.index = index;
    const std::string& parameter = names[static_cast<size_t>(index)];
    if (instance.setParameterText(index, text)) {
        double wanted = 0.0;
        double shown = 0.0;
        const float normalised = instance.getParameter(index);
        const std::string display = displayWithUnit(instance, index);
        // No note is due when either text has no number to compare or both agree, as "80" does
        // with "80 %".
        if (!leadingNumber(text, wanted) || !leadingNumber(display, shown) || wanted == shown) return applied;
        if (normalised <= 0.0f || normalised >= 1.0f) {
            applied.note = parameter + " " + text + " lies outside its range: set to " + display;
            return applied;
        }
        // In range, but the display rounds it: echo what was set.
        const ParameterInfo info = surveyParameter(instance, index);
        if (!info.steps.empty()) return applied;
        applied.shown = numberText(wanted) + (info.unit.empty() ? "" : " " + info.unit);
        // For a share typed as a fraction: 0.5 is taken as 0.5 %, and the note names 50 as the
        // value to write for 50 %. A typed percent sign settles the question and suppresses it.
        if (info.unit == "%" && wanted > 0.0 && wanted < 1.0 && text.find('%') == std::string::npos)
            applied.note = parameter + " " + text + " is taken as " + applied.shown + "; for " +
                           numberText(wanted * 100.0) + " % write " + parameter + "=" +
                           numberText(wanted * 100.0);
        return applied;
    }
    const ParameterInfo info = surveyParameter(instance, index);
    // Step labels are case-sensitive in the plug-in; "slap" surely means "Slap".
    for (size_t step = 0; step < info.steps.size(); ++step) {
        const std::string& label = info.steps[step];
        if (!sameLabel(label, text, info.unit)) continue;
        // The typed spelling was already refused above, so only a label that differs from it is
        // worth another try.
        if (label != text && instance.setParameterText(index, label)) return applied;
        // A plug-in that takes no texts at all: set the step itself.
        instance.setParameter(index, static_cast<float>(step) / static_cast<float>(info.steps.size() - 1));
        return applied;
    }
    double wanted = 0.0;
    // Only the leading number counts, so "80 ms" is searched for as 80.
    if (info.steps.empty() && leadingNumber(text, wanted)) {
        std::string note;
        if (findByDisplay(instance, index, wanted, note)) {
            if (!note.empty()) applied.note = parameter + " " + text + " " + note;
            return applied;
        }
    }
    if (!info.steps.empty())
        throw usageError("unknown label '" + text + "' for " + parameter +
                         "; labels: " + acceptedValues(info));
    throw usageError(parameter + " does not take '" + text + "'; give a number, " + acceptedValues(info));
}

}  // namespace render
