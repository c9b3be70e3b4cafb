// The functions the AEffect record carries, and the way each of them finds
// its instance. Every callback answers neutrally when the record or its
// instance is missing.
#pragma once

#include <cstdint>

#include "plugin.h"
#include "vst2.h"

namespace kzu {

inline Plugin* pluginOf(AEffect* effect) {
    return effect != nullptr ? static_cast<Plugin*>(effect->object) : nullptr;
}

// Control threads.
VstIntPtr dispatcher(AEffect* effect, int32_t opcode, int32_t index, VstIntPtr value, void* ptr,
                     float opt);
// Deletes the instance, then frees the record (effClose).
void closeInstance(AEffect* effect);

// Any thread, also during audio: no allocation, no lock.
void setParameter(AEffect* effect, int32_t index, float value);
float getParameter(AEffect* effect, int32_t index);

// Audio thread.
void processReplacing(AEffect* effect, float** inputs, float** outputs, int32_t sampleFrames);

}  // namespace kzu
