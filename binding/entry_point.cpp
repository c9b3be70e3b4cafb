// The library's only export, the record it hands out, the two parameter
// callbacks and the close path. No C++ exception ever reaches the host.
#include <cmath>
#include <cstdlib>

#include "plugin_factory.h"
#include "record_callbacks.h"

namespace kzu {

namespace {

void fillRecord(AEffect& record, Plugin& plugin) {
    record.magic = kEffectMagic;
    record.dispatcher = &dispatcher;
    record.process = nullptr;
    record.setParameter = &setParameter;
    record.getParameter = &getParameter;
    record.numPrograms = plugin.presets.empty() ? 1 : plugin.presetCount();
    record.numParams = plugin.parameterCount();
    record.numInputs = plugin.numInputs;
    record.numOutputs = plugin.numOutputs;
    record.flags = effFlagsCanReplacing | effFlagsProgramChunks;
    if (plugin.isSynth) record.flags |= effFlagsIsSynth;
    record.initialDelay = plugin.initialDelay;
    record.ioRatio = 1.0f;
    record.object = &plugin;
    record.uniqueID = plugin.uniqueId;
    record.version = plugin.version;
    record.processReplacing = &processReplacing;
    record.processDoubleReplacing = nullptr;
}

bool validIndex(const Plugin* plugin, int32_t index) {
    return plugin != nullptr && index >= 0 && index < plugin->parameterCount();
}

}  // namespace

void closeInstance(AEffect* effect) {
    delete pluginOf(effect);
    std::free(effect);
}

void setParameter(AEffect* effect, int32_t index, float value) {
    Plugin* plugin = pluginOf(effect);
    if (plugin == nullptr) return;
    try {
        plugin->setNormalisedValue(index, value);
    } catch (...) {
        // The value is stored; an effect that fails to hear of it must not take the host down.
    }
}

float getParameter(AEffect* effect, int32_t index) {
    Plugin* plugin = pluginOf(effect);
    if (!validIndex(plugin, index)) return 0.0f;
    return plugin->values[static_cast<size_t>(index)]->load(std::memory_order_relaxed);
}

}  // namespace kzu

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback host) {
    if (host != nullptr && host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;
    kzu::Plugin* plugin = nullptr;
    try {
        plugin = kzu::createPlugin();
    } catch (...) {
        // The half-built instance has already been released by the failed new-expression.
        return nullptr;
    }
    if (plugin == nullptr) return nullptr;
    AEffect* effect = static_cast<AEffect*>(std::calloc(1, sizeof(AEffect)));
    if (effect == nullptr) {
        delete plugin;
        return nullptr;
    }
    kzu::fillRecord(*effect, *plugin);
    plugin->effect = effect;
    plugin->hostCallback = host;
    return effect;
}
