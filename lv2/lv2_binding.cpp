// The LV2 face of a kzu plug-in: the one exported lv2_descriptor, and an
// instance that owns the same Plugin the VST 2 entry point builds. run hands
// each block to the framework's processBlock, as the VST 2 frame does, with
// the tempo of the last time:Position as the host's time, so both formats
// compute the ProcessContext alike.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>

#include "plugin.h"
#include "plugin_factory.h"
#include "plugin_uri.h"
#include "port_layout.h"
#include "sample_rate_limit.h"
#include "time_position.h"

namespace kzulv2 {

namespace {

struct Instance {
    std::unique_ptr<kzu::Plugin> plugin;
    PortLayout layout{};
    TimeUris uris{};
    // What the last time:Position said: only ever a tempo.
    kzu::HostTime time{};
    bool tempoKnown = false;
    bool mapped = false;
    const LV2_Atom_Sequence* timePort = nullptr;
    std::vector<float*> audio;
    std::vector<float*> moved;
    std::vector<const float*> controls;
    // Last value taken from each control port: NaN, so the first run takes all.
    std::vector<float> taken;
};

const LV2_URID_Map* findMap(const LV2_Feature* const* features) {
    for (int i = 0; features != nullptr && features[i] != nullptr; ++i)
        if (std::strcmp(features[i]->URI, LV2_URID__map) == 0)
            return static_cast<const LV2_URID_Map*>(features[i]->data);
    return nullptr;
}

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*,
                       const LV2_Feature* const* features) {
    if (!kzu::acceptableSampleRate(rate)) return nullptr;
    // Without urid:map (lv2apply offers none) no atom can be read: the
    // time port is then ignored and the echo runs at its fallback tempo.
    const LV2_URID_Map* map = findMap(features);
    try {
        std::unique_ptr<Instance> instance(new Instance);
        instance->plugin.reset(kzu::createPlugin());
        kzu::Plugin& plugin = *instance->plugin;
        plugin.setSampleRate(rate);
        instance->layout = PortLayout{plugin.numInputs, plugin.numOutputs, plugin.parameterCount()};
        instance->audio.assign(static_cast<size_t>(plugin.numInputs + plugin.numOutputs), nullptr);
        instance->moved = instance->audio;
        instance->controls.assign(static_cast<size_t>(plugin.parameterCount()), nullptr);
        instance->taken.assign(static_cast<size_t>(plugin.parameterCount()), std::nanf(""));

        instance->mapped = map != nullptr && map->map != nullptr;
        if (!instance->mapped) return instance.release();
        instance->uris = mapTimeUris(*map);
        return instance.release();
    } catch (...) {
        return nullptr;
    }
}

void connectPort(LV2_Handle handle, uint32_t port, void* data) {
    Instance& instance = *static_cast<Instance*>(handle);
    const PortLayout& layout = instance.layout;
    const int64_t index = port;
    if (index < layout.timePort()) {
        instance.audio[static_cast<size_t>(index)] = static_cast<float*>(data);
    } else if (index == layout.timePort()) {
        instance.timePort = static_cast<const LV2_Atom_Sequence*>(data);
    } else if (index < layout.count()) {
        instance.controls[static_cast<size_t>(index - layout.firstParameter())] =
            static_cast<const float*>(data);
    }
}

// Control side: prepares (the one place that allocates) and asks for a
// reset at the first block, after run has taken the port values, so the
// smoothers start at the session's settings as they do under VST 2.
void activate(LV2_Handle handle) {
    kzu::Plugin& plugin = *static_cast<Instance*>(handle)->plugin;
    try {
        plugin.resume();
    } catch (...) {
        // Left unprepared: the first block tries again.
    }
    plugin.resetPending.store(true, std::memory_order_release);
}

void takeHostTime(Instance& instance) {
    const LV2_Atom_Sequence* sequence = instance.timePort;
    if (!instance.mapped || sequence == nullptr) return;
    const TempoNews news =
        readTempoNews(sequence, sizeof(LV2_Atom) + uint64_t{sequence->atom.size}, instance.uris);
    if (!news.arrived) return;
    instance.tempoKnown = news.tempoKnown;
    if (news.tempoKnown) instance.time.tempo = news.tempo;
}

void run(LV2_Handle handle, uint32_t frames) {
    Instance& instance = *static_cast<Instance*>(handle);
    kzu::Plugin& plugin = *instance.plugin;
    if (frames == 0) return;
    takeHostTime(instance);
    // A host without a tempo told nothing: the framework falls back to 120.
    instance.time.known = instance.time.tempoKnown = instance.tempoKnown;
    kzu::GivenTime host(instance.time);
    // A changed port writes its cell as a VST 2 host's automation would;
    // an unchanged one leaves the cell alone, so a glide keeps gliding.
    const size_t parameters = instance.controls.size();
    for (size_t i = 0; i < parameters; ++i) {
        const float* port = instance.controls[i];
        if (port == nullptr) continue;
        const float value = *port;
        if (std::memcmp(&value, &instance.taken[i], sizeof value) == 0) continue;
        instance.taken[i] = value;
        plugin.setPlainValue(static_cast<int32_t>(i), value);
    }
    float** inputs = instance.audio.data();
    float** outputs = inputs + instance.layout.firstOutput();
    // The frame counts in int32; a count beyond it (no host sends one) goes
    // in pieces, through pointers moved along in the spare array.
    constexpr uint32_t kLargestBlock = 0x40000000u;
    if (frames > kLargestBlock) {
        for (size_t c = 0; c < instance.audio.size(); ++c) instance.moved[c] = instance.audio[c];
        inputs = instance.moved.data();
        outputs = inputs + instance.layout.firstOutput();
    }
    for (uint32_t done = 0; done < frames;) {
        const uint32_t count = frames - done < kLargestBlock ? frames - done : kLargestBlock;
        // A block that throws (only a first one that has to prepare can) is silence.
        plugin.processBlock(inputs, outputs, static_cast<int32_t>(count), host);
        done += count;
        if (done < frames)
            for (float*& channel : instance.moved)
                if (channel != nullptr) channel += count;
    }
}

void deactivate(LV2_Handle) {}

void cleanup(LV2_Handle handle) { delete static_cast<Instance*>(handle); }

const void* extensionData(const char*) { return nullptr; }

const LV2_Descriptor descriptor = {kPluginUri, instantiate, connectPort, activate,
                                   run,        deactivate,  cleanup,     extensionData};

}  // namespace

}  // namespace kzulv2

extern "C" __attribute__((visibility("default"))) const LV2_Descriptor* lv2_descriptor(
    uint32_t index) {
    return index == 0 ? &kzulv2::descriptor : nullptr;
}
