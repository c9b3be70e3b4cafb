// The generated bundle as liblilv, and so most LV2 hosts, read it: the
// plug-in's identity, its ports against the effect's registry, the factory
// programs as presets, and renders of those presets, loaded through lilv's
// state API, that must equal the VST 2 plug-in's golden renders.
#include <gtest/gtest.h>
#include <lilv/lilv.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <lv2/presets/presets.h>

#include "golden_renders.h"
#include "lv2_host.h"
#include "tovi_kelst.h"

namespace {

using echotest::Stereo;

// Loads one LV2 bundle into a lilv world shared by the whole suite and compares what lilv reports
// with the registry of a fresh effect object. The tests go from metadata to sound: identity,
// ports, preset values, then audio. Preset data reaches the audio test by a long path: from the
// world into a lilv state, out as values by port symbol, through Turtle text and back, into the
// connected control ports. Listing the presets also loads their resources into the world, so it
// has to come before a preset's state is read.
class LilvBundle : public ::testing::Test {
protected:
    // Runs once, before the first test. Only this bundle is loaded, not the installed ones, so a
    // copy of the plug-in elsewhere on the machine cannot answer in its place. The slash added to
    // the path matters: lilv expects a bundle URI to end in one.
    static void SetUpTestSuite() {
        world = lilv_world_new();
        LilvNode* bundle = lilv_new_file_uri(world, nullptr, TOVIKELST_LV2_BUNDLE "/");
        lilv_world_load_bundle(world, bundle);
        lilv_node_free(bundle);
        LilvNode* uri = lilv_new_uri(world, "urn:kalve-murdo:tovi-kelst");
        // The world owns the plug-in, so it is not freed here and is valid only as long as the
        // world. An unknown URI gives null, which SetUp reports.
        plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
        lilv_node_free(uri);
    }
    static void TearDownTestSuite() { lilv_world_free(world); }

    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests use the plug-in
    // pointer without checking it again.
    void SetUp() override { ASSERT_NE(plugin, nullptr) << "the bundle has no urn:kalve-murdo:tovi-kelst"; }

    // Takes ownership of the node and copies the string before freeing it. Pass only nodes the
    // caller owns, such as those from lilv_plugin_get_name; a borrowed node, such as a port's
    // symbol, would be freed twice. Null reads as an empty string.
    static std::string text(LilvNode* node) {
        const std::string value = node != nullptr ? lilv_node_as_string(node) : "";
        lilv_node_free(node);
        return value;
    }
    // The caller owns the new node and must free it before the world goes.
    static LilvNode* uri(const char* u) { return lilv_new_uri(world, u); }

    // Preset URIs with their labels, as a host lists them.
    static std::map<std::string, std::string> presets() {
        std::map<std::string, std::string> found;
        LilvNode* presetClass = uri(LV2_PRESETS__Preset);
        LilvNode* label = uri(LILV_NS_RDFS "label");
        LilvNodes* related = lilv_plugin_get_related(plugin, presetClass);
        LILV_FOREACH(nodes, i, related) {
            const LilvNode* preset = lilv_nodes_get(related, i);
            // Loading a bundle reads its manifest only; this pulls in the files the preset refers
            // to. Without it, labels or port values kept in those files would not be found, here
            // or later in presetValues.
            lilv_world_load_resource(world, preset);
            LilvNodes* labels = lilv_world_find_nodes(world, preset, label, nullptr);
            // A preset without a label stays in the map with an empty name, so it still counts
            // towards the total. Keying by URI keeps two presets with the same label apart.
            found[lilv_node_as_uri(preset)] = labels != nullptr && lilv_nodes_size(labels) > 0
                                                  ? lilv_node_as_string(lilv_nodes_get_first(labels))
                                                  : "";
            lilv_nodes_free(labels);
        }
        lilv_nodes_free(related);
        lilv_node_free(label);
        lilv_node_free(presetClass);
        return found;
    }

    static LilvWorld* world;
    static const LilvPlugin* plugin;
    // GoogleTest builds a new fixture for each test, so each gets its own effect, while the world
    // and plug-in above are shared.
    const tovi::ToviKelst effect;
};

LilvWorld* LilvBundle::world = nullptr;
const LilvPlugin* LilvBundle::plugin = nullptr;

TEST_F(LilvBundle, IdentityIsTheEffects) {
    EXPECT_EQ(text(lilv_plugin_get_name(plugin)), effect.name);
    EXPECT_EQ(text(lilv_plugin_get_author_name(plugin)), effect.vendor);
    EXPECT_TRUE(lilv_plugin_verify(plugin));
    // This node is borrowed from the plug-in and must not go through text(), which would free it.
    // The path parsed from it below is a new string and is released with lilv_free.
    const LilvNode* binary = lilv_plugin_get_library_uri(plugin);
    ASSERT_NE(binary, nullptr);
    char* path = lilv_file_uri_parse(lilv_node_as_uri(binary), nullptr);
    EXPECT_EQ(std::string(path), TOVIKELST_LV2_BINARY);
    lilv_free(path);
}

TEST_F(LilvBundle, PortsAreTheRegistrysParameters) {
    const kzulv2::PortLayout layout{effect.numInputs, effect.numOutputs, effect.parameterCount()};
    // Fatal, because the lookups by index below rely on the port count: past the last port lilv
    // returns null.
    ASSERT_EQ(lilv_plugin_get_num_ports(plugin), static_cast<uint32_t>(layout.count()));
    LilvNode* audio = uri(LILV_URI_AUDIO_PORT);
    LilvNode* input = uri(LILV_URI_INPUT_PORT);
    LilvNode* output = uri(LILV_URI_OUTPUT_PORT);
    LilvNode* atom = uri(LILV_URI_ATOM_PORT);
    LilvNode* control = uri(LILV_URI_CONTROL_PORT);
    LilvNode* position = uri(LV2_TIME__Position);
    LilvNode* enumeration = uri(LV2_CORE__enumeration);
    LilvNode* integer = uri(LV2_CORE__integer);
    LilvNode* unit = uri("http://lv2plug.in/ns/extensions/units#unit");
    // Audio ports come first, inputs before outputs: with two of each, 0 and 1 must be inputs, 2
    // and 3 outputs.
    for (int32_t c = 0; c < layout.inputs + layout.outputs; ++c) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, static_cast<uint32_t>(c));
        EXPECT_TRUE(lilv_port_is_a(plugin, port, audio));
        EXPECT_TRUE(lilv_port_is_a(plugin, port, c < layout.inputs ? input : output));
    }
    const LilvPort* time = lilv_plugin_get_port_by_index(plugin, static_cast<uint32_t>(layout.timePort()));
    EXPECT_TRUE(lilv_port_is_a(plugin, time, atom));
    EXPECT_TRUE(lilv_port_is_a(plugin, time, input));
    EXPECT_TRUE(lilv_port_supports_event(plugin, time, position));

    const std::map<std::string, std::string> units = {{"dB", "http://lv2plug.in/ns/extensions/units#db"},
                                                      {"%", "http://lv2plug.in/ns/extensions/units#pc"},
                                                      {"", ""}};
    for (int32_t i = 0; i < effect.parameterCount(); ++i) {
        const kzu::Parameter& p = effect.parameters[static_cast<size_t>(i)];
        SCOPED_TRACE(p.id);
        const LilvPort* port =
            lilv_plugin_get_port_by_index(plugin, static_cast<uint32_t>(layout.firstParameter() + i));
        EXPECT_TRUE(lilv_port_is_a(plugin, port, control));
        EXPECT_TRUE(lilv_port_is_a(plugin, port, input));
        // lilv lends the symbol but hands over the name, so only the name on the next line goes
        // through text().
        EXPECT_EQ(lilv_node_as_string(lilv_port_get_symbol(plugin, port)), p.id);
        EXPECT_EQ(text(lilv_port_get_name(plugin, port)), p.name);
        LilvNode* defaultValue = nullptr;
        LilvNode* minimum = nullptr;
        LilvNode* maximum = nullptr;
        lilv_port_get_range(plugin, port, &defaultValue, &minimum, &maximum);
        // Exact comparison on purpose: the numbers in the bundle's text must read back as the very
        // same floats the registry holds.
        EXPECT_EQ(lilv_node_as_float(defaultValue), p.defaultValue);
        EXPECT_EQ(lilv_node_as_float(minimum), p.minimum);
        EXPECT_EQ(lilv_node_as_float(maximum), p.maximum);
        lilv_node_free(defaultValue);
        lilv_node_free(minimum);
        lilv_node_free(maximum);
        LilvNodes* units_ = lilv_port_get_value(plugin, port, unit);
        // Checked before units.at() so that a new unit fails with a message instead of an
        // exception.
        ASSERT_EQ(units.count(p.unit), 1u) << "a unit the test does not know: " << p.unit;
        EXPECT_EQ(units_ != nullptr && lilv_nodes_size(units_) > 0
                      ? lilv_node_as_uri(lilv_nodes_get_first(units_))
                      : "",
                  units.at(p.unit));
        lilv_nodes_free(units_);

        const bool choice = p.kind == kzu::ParameterKind::Choice;
        // Works both ways: a choice must carry both properties, and any other kind must carry
        // neither.
        EXPECT_EQ(lilv_port_has_property(plugin, port, enumeration), choice);
        EXPECT_EQ(lilv_port_has_property(plugin, port, integer), choice);
        LilvScalePoints* points = lilv_port_get_scale_points(plugin, port);
        // Scale points come in no promised order, so each label is stored at its own value: a
        // point of value 2 fills labels[2]. A value without a point leaves an empty string, which
        // the final comparison catches. With no choices the vector is empty, and any point at all
        // fails the range checks.
        std::vector<std::string> labels(p.choices.size());
        LILV_FOREACH(scale_points, j, points) {
            const LilvScalePoint* point = lilv_scale_points_get(points, j);
            const float value = lilv_node_as_float(lilv_scale_point_get_value(point));
            ASSERT_EQ(value, std::round(value));
            ASSERT_GE(value, 0.0f);
            ASSERT_LT(value, static_cast<float>(labels.size()));
            labels[static_cast<size_t>(value)] = lilv_node_as_string(lilv_scale_point_get_label(point));
        }
        lilv_scale_points_free(points);
        // The rhythm's letter spelled out, so that hosts comparing numerically keep all nine.
        const std::vector<std::string> rhythms = {"Slap",        "1/16", "Triplet 1/8", "1/8", "Dotted 1/8",
                                                  "Triplet 1/4", "1/4",  "Dotted 1/4",  "1/2"};
        EXPECT_EQ(labels, p.id == "time" ? rhythms : p.choices);
    }
    for (LilvNode* node : {audio, input, output, atom, control, position, enumeration, integer, unit})
        lilv_node_free(node);
}

// The float port values a saved state holds, by port symbol; frees the state.
std::map<std::string, float> takePortValues(LilvState* state, LV2_URID floatType) {
    // A null state gives an empty map, so callers notice a failed load by checking the number of
    // values.
    std::map<std::string, float> values;
    if (state == nullptr) return values;
    // lilv takes a plain C callback, so the lambda cannot capture; what it needs travels through
    // the data pointer.
    struct Sink {
        std::map<std::string, float>* values;
        LV2_URID floatType;
    } sink{&values, floatType};
    lilv_state_emit_port_values(
        state,
        [](const char* symbol, void* data, const void* value, uint32_t size, uint32_t type) {
            Sink* s = static_cast<Sink*>(data);
            // Values of another type or size are dropped rather than converted; a preset storing a
            // port as an integer then comes up short in the callers' size checks.
            if (type == s->floatType && size == sizeof(float))
                (*s->values)[symbol] = *static_cast<const float*>(value);
        },
        &sink);
    lilv_state_free(state);
    return values;
}

// Plain values of each factory program, read by lilv as a host restores them.
std::map<std::string, float> presetValues(LilvWorld* world, const std::string& preset,
                                          lv2host::UridMap& map) {
    LilvNode* node = lilv_new_uri(world, preset.c_str());
    // URIDs mean something only within the map that issued them, so lilv and the later Float
    // lookup must share this one.
    LV2_URID_Map* urid = static_cast<LV2_URID_Map*>(map.feature()->data);
    LilvState* state = lilv_state_new_from_world(world, urid, node);
    lilv_node_free(node);
    return takePortValues(state, map.map(LV2_ATOM__Float));
}

TEST_F(LilvBundle, PresetsAreTheFactoryPrograms) {
    const std::map<std::string, std::string> found = presets();
    // Equal counts, together with finding every factory name below, rule out surplus presets as
    // well as absent ones.
    ASSERT_EQ(found.size(), effect.presets.size());
    lv2host::UridMap map;
    for (const kzu::Preset& preset : effect.presets) {
        SCOPED_TRACE(preset.name);
        auto match = std::find_if(found.begin(), found.end(),
                                  [&](const auto& entry) { return entry.second == preset.name; });
        ASSERT_NE(match, found.end());
        const std::map<std::string, float> values = presetValues(world, match->first, map);
        // Plain values and parameters run in parallel by index, while lilv's values are looked up
        // by symbol.
        ASSERT_EQ(values.size(), preset.plainValues.size());
        for (size_t i = 0; i < preset.plainValues.size(); ++i)
            EXPECT_EQ(values.at(effect.parameters[i].id), preset.plainValues[i]) << effect.parameters[i].id;
    }
}

// A session as a host keeps it: the instance's control values saved by
// lilv's state API into Turtle text, and read back from it.
std::map<std::string, float> savedAndReloaded(LilvWorld* world, const LilvPlugin* plugin,
                                              LilvInstance* instance, lv2host::UridMap& map,
                                              const std::map<std::string, float>& ports) {
    struct Source {
        const std::map<std::string, float>* ports;
        LV2_URID floatType;
    } source{&ports, map.map(LV2_ATOM__Float)};
    // The null directories and the empty feature list mean that no files are involved: only port
    // values supplied by the callback are of interest.
    LilvState* saved = lilv_state_new_from_instance(
        plugin, instance, map.map(), nullptr, nullptr, nullptr, nullptr,
        [](const char* symbol, void* data, uint32_t* size, uint32_t* type) -> const void* {
            const Source* s = static_cast<const Source*>(data);
            const auto found = s->ports->find(symbol);
            if (found == s->ports->end()) return nullptr;
            *size = sizeof(float);
            *type = s->floatType;
            // Points into the caller's map rather than at a copy, so that map must outlive this
            // call. The caller passes a temporary, which lives until its whole expression ends.
            return &found->second;
        },
        &source, 0, nullptr);
    if (saved == nullptr) return {};
    char* text =
        lilv_state_to_string(world, map.map(), map.unmap(), saved, "urn:kalve-murdo:test:session", nullptr);
    // The first state is gone before the text is parsed, so the values returned can only have come
    // from the text.
    lilv_state_free(saved);
    LilvState* state = lilv_state_new_from_string(world, map.map(), text);
    lilv_free(text);
    return takePortValues(state, source.floatType);
}

// Each preset loaded by lilv, saved as a session and reloaded into the
// ports of a lilv instance, then the golden "program-N" scenario rendered:
// the VST 2 plug-in's reference bits.
TEST_F(LilvBundle, PresetsSavedAndReloadedRenderTheVst2References) {
    const auto references = golden::readReferences();
    const std::map<std::string, std::string> found = presets();
    lv2host::UridMap map;
    for (const golden::Scenario& scenario : golden::scenarios()) {
        const std::string name = scenario.name;
        // "program-change" has the prefix but no number, and std::stoul would throw on it. For
        // "program-3", substr(8) leaves "3", the index into the effect's presets.
        if (name.rfind("program-", 0) != 0 || name == "program-change") continue;
        SCOPED_TRACE(name);
        const size_t program = std::stoul(name.substr(8));
        const std::string presetName = effect.presets[program].name;
        auto match = std::find_if(found.begin(), found.end(),
                                  [&](const auto& entry) { return entry.second == presetName; });
        ASSERT_NE(match, found.end());

        const LV2_Feature* features[] = {map.feature(), nullptr};
        LilvInstance* instance = lilv_plugin_instantiate(plugin, scenario.rate, features);
        ASSERT_NE(instance, nullptr);
        const kzulv2::PortLayout layout{effect.numInputs, effect.numOutputs, effect.parameterCount()};
        // The ports keep pointers into this vector, so it must not be resized after connecting.
        // Later writes to its elements are what the plug-in reads when it runs, with no need to
        // reconnect.
        std::vector<float> controls(static_cast<size_t>(layout.parameters), 0.0f);
        for (int32_t i = 0; i < layout.parameters; ++i)
            lilv_instance_connect_port(instance, static_cast<uint32_t>(layout.firstParameter() + i),
                                       &controls[static_cast<size_t>(i)]);
        const std::map<std::string, float> values =
            savedAndReloaded(world, plugin, instance, map, presetValues(world, match->first, map));
        // Catches a failure at any stage of the round trip before at() could throw on an absent
        // symbol.
        ASSERT_EQ(values.size(), static_cast<size_t>(layout.parameters));
        for (int32_t i = 0; i < layout.parameters; ++i)
            controls[static_cast<size_t>(i)] = values.at(effect.parameters[static_cast<size_t>(i)].id);
        // The golden program renders run at 120 beats per minute, which is
        // also what no time:Position gives: the time port stays unconnected.
        ASSERT_EQ(scenario.tempo, 120.0);
        lilv_instance_connect_port(instance, static_cast<uint32_t>(layout.timePort()), nullptr);

        const size_t frames = static_cast<size_t>(scenario.rate * scenario.seconds);
        const Stereo in = echotest::phrase(frames, scenario.rate, scenario.level);
        Stereo out(frames);
        std::vector<float> block[4];
        // Sized before connecting, for the same reason as the controls. Blocks 0 and 1 feed the
        // inputs, 2 and 3 receive the outputs.
        for (auto& b : block) b.assign(golden::kBlock, 0.0f);
        for (int c = 0; c < 4; ++c)
            lilv_instance_connect_port(instance, static_cast<uint32_t>(c), block[c].data());
        lilv_instance_activate(instance);
        for (size_t at = 0; at < frames; at += golden::kBlock) {
            // The last block may be shorter; running only the remaining frames keeps the copies
            // inside the phrase and the output.
            const size_t n = std::min(frames - at, static_cast<size_t>(golden::kBlock));
            std::copy(&in.left[at], &in.left[at] + n, block[0].data());
            std::copy(&in.right[at], &in.right[at] + n, block[1].data());
            lilv_instance_run(instance, static_cast<uint32_t>(n));
            // Copied out at once, since the next run overwrites the same output buffers.
            std::copy(block[2].data(), block[2].data() + n, &out.left[at]);
            std::copy(block[3].data(), block[3].data() + n, &out.right[at]);
        }
        lilv_instance_deactivate(instance);
        lilv_instance_free(instance);
        EXPECT_EQ(golden::differenceFromReference(references, name, out), "");
    }
}

}  // namespace
