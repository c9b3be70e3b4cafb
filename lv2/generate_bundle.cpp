// Writes the LV2 bundle's Turtle files from the effect's own registry: one
// instance is built and read (identity, parameters, labels, ranges, units,
// defaults, presets), so the bundle can never drift from the plug-in.
// The output does not depend on the processor, so any build's generator
// writes the same bytes.
//
// usage: generate_bundle BUNDLE_DIRECTORY NAME
//   writes manifest.ttl, NAME.ttl (the plug-in) and presets.ttl, and names
//   NAME.so as the plug-in's binary.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "plugin.h"
#include "plugin_factory.h"
#include "plugin_uri.h"
#include "port_layout.h"
#include "scale_point_label.h"

namespace {

using kzu::Parameter;
using kzu::ParameterKind;
using kzulv2::PortLayout;

const char* const kPrefixes =
    "@prefix atom:   <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix doap:   <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf:   <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2:    <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
    "@prefix pset:   <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdf:    <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs:   <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix time:   <http://lv2plug.in/ns/ext/time#> .\n"
    "@prefix units:  <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix urid:   <http://lv2plug.in/ns/ext/urid#> .\n\n";

// A bare quote would end the Turtle string and a backslash would start an escape, so both get a
// backslash in front: a"b is written as "a\"b". Everything else passes through as it is, so the
// text must hold no line break.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Enough digits that the host reads back the very float; always a decimal
// or a double in Turtle, never an integer literal.
std::string number(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    std::string out = text;
    // 20000 prints without a point and becomes 20000.0, while 0.5 and 1e10 (printed as 1e+10)
    // already read as non-integers and stay as they are.
    if (out.find_first_of(".e") == std::string::npos) out += ".0";
    return out;
}

// A run of anything but letters and digits becomes one hyphen, since a second is skipped while the
// slug already ends in one; none starts the slug, and one left at the end is stripped. "Dub
// (Long)" gives dub-long. Renaming a preset therefore changes its URI.
std::string presetUri(const std::string& name) {
    std::string slug;
    for (char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (std::isalnum(u))
            slug += static_cast<char>(std::tolower(u));
        else if (!slug.empty() && slug.back() != '-')
            slug += '-';
    }
    while (!slug.empty() && slug.back() == '-') slug.pop_back();
    return kzulv2::kPresetUriPrefix + slug;
}

// A port's range runs from low to high, whichever end the parameter names
// first.
struct PortRange {
    float low;
    float high;
};

// A parameter running from 10 down to 1 gives low 1 and high 10; equal ends give a range of one
// value.
PortRange rangeOf(const Parameter& p) {
    return p.minimum < p.maximum ? PortRange{p.minimum, p.maximum}
                                 : PortRange{p.maximum, p.minimum};
}

// LV2 wants the default between minimum and maximum. The range must come from rangeOf: with its
// ends swapped, the first test would catch values that lie inside.
float clampedDefault(const Parameter& p, const PortRange& range) {
    if (p.defaultValue < range.low) return range.low;
    if (p.defaultValue > range.high) return range.high;
    return p.defaultValue;
}

// An empty result tells controlPort to write no unit at all. dB and % have ready-made LV2 units;
// any other text, such as ms, becomes a unit described in place, with "%f ms" as the format for
// showing a value.
std::string unitOf(const std::string& unit) {
    if (unit.empty()) return "";
    if (unit == "dB") return "units:db";
    if (unit == "%") return "units:pc";
    return "[ a units:Unit ; rdfs:label " + quoted(unit) + " ; units:symbol " + quoted(unit) +
           " ; units:render " + quoted("%f " + unit) + " ]";
}

// index counts among all ports, channel within one direction. The test for two channels must match
// the one in audioSymbol, so that in_l is shown as In L; three inputs are In 1 to In 3. No
// semicolon follows the name, because the caller closes the block.
void audioPort(std::ostream& out, const char* type, const char* direction, const char* label,
               int32_t index, int32_t channel, int32_t channels) {
    out << "    a lv2:AudioPort , " << type << " ;\n"
        << "    lv2:index " << index << " ;\n"
        << "    lv2:symbol " << quoted(kzulv2::audioSymbol(direction, channel, channels)) << " ;\n"
        << "    lv2:name "
        << quoted(std::string(label) + " " +
                  (channels == 2 ? (channel == 0 ? "L" : "R") : std::to_string(channel + 1)))
        << "\n";
}

void controlPort(std::ostream& out, const Parameter& p, int32_t index) {
    const PortRange range = rangeOf(p);
    // The last fixed property is left without a semicolon; each optional one below brings its own
    // in front, so the block is well formed whichever of them apply.
    out << "    a lv2:InputPort , lv2:ControlPort ;\n"
        << "    lv2:index " << index << " ;\n"
        << "    lv2:symbol " << quoted(p.id) << " ;\n"
        << "    lv2:name " << quoted(p.name) << " ;\n"
        << "    lv2:default " << number(clampedDefault(p, range)) << " ;\n"
        << "    lv2:minimum " << number(range.low) << " ;\n"
        << "    lv2:maximum " << number(range.high);
    const std::string unit = unitOf(p.unit);
    if (!unit.empty()) out << " ;\n    units:unit " << unit;
    switch (p.kind) {
        case ParameterKind::Choice:
            out << " ;\n    lv2:portProperty lv2:integer , lv2:enumeration";
            // A point's value is the choice's position, so the third choice is 2.0. Reordering the
            // choices changes what a value stored by a host means.
            for (size_t i = 0; i < p.choices.size(); ++i)
                out << " ;\n    lv2:scalePoint [ rdfs:label "
                    << quoted(kzulv2::scalePointLabel(p.choices[i])) << " ; rdf:value "
                    << number(static_cast<float>(i)) << " ]";
            break;
        case ParameterKind::Integer:
            out << " ;\n    lv2:portProperty lv2:integer";
            break;
        case ParameterKind::Toggle:
            out << " ;\n    lv2:portProperty lv2:toggled";
            break;
        case ParameterKind::Continuous:
        default:
            if (p.usesLogMapping()) out << " ;\n    lv2:portProperty pprops:logarithmic";
            break;
    }
    // The hint by which LV2 asks hosts not to automate a port. It adds to a property written above
    // rather than replacing it, since Turtle lets a subject repeat a predicate.
    if (!p.automatable) out << " ;\n    lv2:portProperty pprops:expensive";
    out << "\n";
}

std::string pluginTtl(const kzu::Plugin& plugin, const std::string& name) {
    // Built from the same three numbers as the layout in the binding, so an index written here is
    // the one connectPort receives. Two inputs and two outputs give inputs 0 and 1, outputs 2 and
    // 3, the time port 4 and the first parameter 5.
    const PortLayout layout{plugin.numInputs, plugin.numOutputs, plugin.parameterCount()};
    std::ostringstream out;
    out << kPrefixes;
    out << "<" << kzulv2::kPluginUri << ">\n"
        << "  a lv2:Plugin , lv2:DelayPlugin , doap:Project ;\n"
        << "  lv2:binary <" << name << ".so> ;\n"
        << "  doap:name " << quoted(plugin.name) << " ;\n"
        << "  doap:maintainer [ foaf:name " << quoted(plugin.vendor) << " ] ;\n"
        << "  lv2:optionalFeature lv2:hardRTCapable , urid:map ;\n"
        << "  lv2:port [\n";
    bool first = true;
    // Closes the port before and opens the next. The first call writes nothing, as the opening
    // bracket already stands after lv2:port; the last port is closed after the final loop.
    auto next = [&] {
        if (!first) out << "  ] , [\n";
        first = false;
    };
    for (int32_t c = 0; c < layout.inputs; ++c) {
        next();
        audioPort(out, "lv2:InputPort", "in", "In", layout.firstInput() + c, c, layout.inputs);
    }
    for (int32_t c = 0; c < layout.outputs; ++c) {
        next();
        audioPort(out, "lv2:OutputPort", "out", "Out", layout.firstOutput() + c, c, layout.outputs);
    }
    next();
    out << "    a atom:AtomPort , lv2:InputPort ;\n"
        << "    atom:bufferType atom:Sequence ;\n"
        << "    atom:supports time:Position ;\n"
        << "    lv2:designation lv2:control ;\n"
        // Without a host time the echo runs at its fallback tempo.
        << "    lv2:portProperty lv2:connectionOptional ;\n"
        << "    lv2:index " << layout.timePort() << " ;\n"
        << "    lv2:symbol " << quoted(kzulv2::kTimePortSymbol) << " ;\n"
        << "    lv2:name \"Host time\"\n";
    for (int32_t i = 0; i < layout.parameters; ++i) {
        next();
        controlPort(out, plugin.parameters[static_cast<size_t>(i)], layout.firstParameter() + i);
    }
    out << "  ] .\n";
    return out.str();
}

std::string presetsTtl(const kzu::Plugin& plugin) {
    std::ostringstream out;
    out << kPrefixes;
    for (const kzu::Preset& preset : plugin.presets) {
        out << "<" << presetUri(preset.name) << ">\n"
            << "  a pset:Preset ;\n"
            << "  lv2:appliesTo <" << kzulv2::kPluginUri << "> ;\n"
            << "  rdfs:label " << quoted(preset.name);
        // The same rule as in setProgram: a preset with too few values leaves the remaining ports
        // out, and surplus values are dropped.
        const size_t values = std::min(preset.plainValues.size(), plugin.parameters.size());
        // Values stay plain, as control ports carry them, and hosts match them to ports by the
        // symbols controlPort wrote. Three values print one opening, two separators and one
        // closing; with none there is no port list.
        for (size_t i = 0; i < values; ++i)
            out << (i == 0 ? " ;\n  lv2:port [\n" : "  ] , [\n") << "    lv2:symbol "
                << quoted(plugin.parameters[i].id) << " ;\n    pset:value "
                << number(preset.plainValues[i]) << "\n";
        if (values > 0) out << "  ]";
        out << " .\n\n";
    }
    return out.str();
}

// Hosts scan the manifest first, so it holds just enough to find the plug-in and its presets and
// points to the other files for the rest. The preset URIs must equal those in presetsTtl, hence
// the shared presetUri.
std::string manifestTtl(const kzu::Plugin& plugin, const std::string& name) {
    std::ostringstream out;
    out << kPrefixes;
    out << "<" << kzulv2::kPluginUri << ">\n"
        << "  a lv2:Plugin ;\n"
        << "  lv2:binary <" << name << ".so> ;\n"
        << "  rdfs:seeAlso <" << name << ".ttl> .\n";
    for (const kzu::Preset& preset : plugin.presets)
        out << "\n<" << presetUri(preset.name) << ">\n"
            << "  a pset:Preset ;\n"
            << "  lv2:appliesTo <" << kzulv2::kPluginUri << "> ;\n"
            << "  rdfs:seeAlso <presets.ttl> .\n";
    return out.str();
}

bool write(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    // Closed before the test, because buffered text may fail to reach the disk only here. A failed
    // open or write also leaves the stream failed, so one test covers them all.
    file.close();
    if (!file) {
        std::fprintf(stderr, "generate_bundle: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: generate_bundle BUNDLE_DIRECTORY NAME\n");
        return 2;
    }
    try {
        const std::unique_ptr<kzu::Plugin> plugin(kzu::createPlugin());
        const std::string directory = argv[1];
        const std::string name = argv[2];
        // The chain stops at the first failure, and files written before it stay. The directory
        // must already exist, as opening a file does not create it.
        const bool written = write(directory + "/manifest.ttl", manifestTtl(*plugin, name)) &&
                             write(directory + "/" + name + ".ttl", pluginTtl(*plugin, name)) &&
                             write(directory + "/presets.ttl", presetsTtl(*plugin));
        return written ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "generate_bundle: %s\n", error.what());
        return 1;
    }
}
