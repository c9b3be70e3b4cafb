// Factory programs: choosing one writes its plain values into the cells and
// asks the audio thread for one reset before the next block.
#include <algorithm>

#include "plugin.h"

namespace kzu {

void Plugin::setProgram(int32_t index) {
    if (index < 0 || index >= presetCount()) return;
    currentProgram.store(index, std::memory_order_relaxed);
    const Preset& preset = presets[static_cast<size_t>(index)];
    const size_t count = std::min(parameters.size(), preset.plainValues.size());
    for (size_t i = 0; i < count; ++i) {
        const Parameter& parameter = parameters[i];
        const float normalised = clamp01(parameter.toNormalized(preset.plainValues[i]));
        values[i]->store(normalised, std::memory_order_relaxed);
        parameterChanged(static_cast<int32_t>(i), parameter.toPlain(normalised));
    }
    // Release after the cells, so the reset on the audio thread sees them all.
    resetPending.store(true, std::memory_order_release);
}

}  // namespace kzu
