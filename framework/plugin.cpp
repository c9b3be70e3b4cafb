#include "plugin.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <utility>

namespace kzu {

static_assert(std::atomic<float>::is_always_lock_free, "value cells must be lock-free");
static_assert(sizeof(std::atomic<float>) == 4, "a value cell is one 32-bit float");
static_assert(std::atomic<bool>::is_always_lock_free, "resetPending must be lock-free");

Plugin::~Plugin() {
    // Release order: cells, chunk, presets (last first), cell list, parameters (last first).
    for (std::atomic<float>* cell : values) delete cell;
    std::vector<uint8_t>().swap(chunkBuffer);
    while (!presets.empty()) presets.pop_back();
    std::vector<Preset>().swap(presets);
    std::vector<std::atomic<float>*>().swap(values);
    while (!parameters.empty()) parameters.pop_back();
    std::vector<Parameter>().swap(parameters);
}

void Plugin::prepare(double, int32_t) {}
void Plugin::reset() {}
void Plugin::parameterChanged(int32_t, float) {}
void Plugin::saveExtraState(std::vector<uint8_t>&) {}
void Plugin::loadExtraState(const uint8_t*, uint32_t) {}
bool Plugin::formatParameterValue(int32_t, std::string&, float) { return false; }

int32_t Plugin::addParameter(const Parameter& descriptor) {
    parameters.push_back(descriptor);
    std::atomic<float>* cell = nullptr;
    try {
        cell = new std::atomic<float>(descriptor.toNormalized(descriptor.defaultValue));
        values.push_back(cell);
    } catch (...) {
        // Keep both lists the same length whatever failed.
        delete cell;
        parameters.pop_back();
        throw;
    }
    return static_cast<int32_t>(parameters.size()) - 1;
}

void Plugin::addPreset(const char* presetName, std::vector<float>& plainValues) {
    Preset preset;
    preset.name = presetName;
    preset.plainValues = std::move(plainValues);
    plainValues.clear();
    presets.push_back(std::move(preset));
}

void Plugin::setPlainValue(int32_t index, float plain) {
    if (index < 0 || index >= parameterCount()) return;
    // A NaN has no place in a cell; every other number clamps into range.
    if (std::isnan(plain)) return;
    setNormalisedValue(index, parameters[static_cast<size_t>(index)].toNormalized(plain));
}

void Plugin::setNormalisedValue(int32_t index, float normalised) {
    if (index < 0 || index >= parameterCount()) return;
    // A NaN would pass both clamps and poison the cell.
    if (std::isnan(normalised)) return;
    const float n = clamp01(normalised);
    const size_t i = static_cast<size_t>(index);
    values[i]->store(n, std::memory_order_relaxed);
    parameterChanged(index, parameters[i].toPlain(n));
}

std::string Plugin::parameterText(int32_t index) { return parameterText(index, plainValue(index)); }

std::string Plugin::parameterText(int32_t index, float plain) {
    std::string text;
    if (formatParameterValue(index, text, plain)) return text;
    return parameters[static_cast<size_t>(index)].formatValue(plain);
}

void warn(const char* format, ...) {
    std::fputs("[plugin] ", stderr);
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    std::fputc('\n', stderr);
}

}  // namespace kzu
