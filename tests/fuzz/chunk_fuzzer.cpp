// Arbitrary bytes handed over as a host's state chunk. Whatever effSetChunk
// makes of them, every value cell stays a number from 0 to 1, and the state
// saved afterwards loads back and saves again to the very same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vst2.h"

extern "C" AEffect* VSTPluginMain(audioMasterCallback host);

namespace {

void requireNormalisedCells(AEffect* effect) {
    for (int32_t i = 0; i < effect->numParams; ++i) {
        const float cell = effect->getParameter(effect, i);
        if (!(cell >= 0.0f && cell <= 1.0f)) std::abort();  // NaN fails both
    }
}

std::vector<uint8_t> getChunk(AEffect* effect) {
    void* data = nullptr;
    const VstIntPtr size = effect->dispatcher(effect, effGetChunk, 0, 0, &data, 0.0f);
    if (size <= 0 || data == nullptr) std::abort();
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(bytes, bytes + size);
}

bool setChunk(AEffect* effect, const uint8_t* data, size_t size) {
    return effect->dispatcher(effect, effSetChunk, 0, static_cast<VstIntPtr>(size),
                              const_cast<uint8_t*>(data), 0.0f) == 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    AEffect* effect = VSTPluginMain(nullptr);
    if (effect == nullptr) std::abort();

    // libFuzzer's buffer is exactly size bytes long, so ASan sees any read past it.
    setChunk(effect, data, size);
    requireNormalisedCells(effect);

    const std::vector<uint8_t> saved = getChunk(effect);
    if (!setChunk(effect, saved.data(), saved.size())) std::abort();
    requireNormalisedCells(effect);
    if (getChunk(effect) != saved) std::abort();

    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    return 0;
}
