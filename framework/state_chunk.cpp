// The state chunk: "KZUP", version, one entry per parameter keyed by its id
// (plain value, then the cell's own normalised value), then the effect's extra
// state. Little-endian and unpadded, so every build reads every other's.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "little_endian.h"
#include "plugin.h"

namespace kzu {

namespace {

constexpr uint8_t kChunkMagic[4] = {'K', 'Z', 'U', 'P'};
constexpr uint32_t kChunkVersion = 2;
constexpr uint32_t kHeaderSize = 12;
constexpr size_t kMaximumIdLength = 255;

// The first parameter whose id has exactly these bytes, or -1.
int32_t findParameter(const std::vector<Parameter>& parameters, const uint8_t* id, size_t length) {
    for (size_t k = 0; k < parameters.size(); ++k) {
        const std::string& candidate = parameters[k].id;
        if (candidate.size() == length && std::memcmp(candidate.data(), id, length) == 0)
            return static_cast<int32_t>(k);
    }
    return -1;
}

}  // namespace

std::vector<uint8_t>& Plugin::saveState() {
    chunkBuffer.clear();
    for (uint8_t byte : kChunkMagic) chunkBuffer.push_back(byte);
    appendLittleEndian32(chunkBuffer, kChunkVersion);
    appendLittleEndian32(chunkBuffer, static_cast<uint32_t>(parameters.size()));
    for (size_t i = 0; i < parameters.size(); ++i) {
        const Parameter& parameter = parameters[i];
        const size_t length = std::min(parameter.id.size(), kMaximumIdLength);
        chunkBuffer.push_back(static_cast<uint8_t>(length));
        chunkBuffer.insert(chunkBuffer.end(), parameter.id.begin(),
                           parameter.id.begin() + static_cast<std::ptrdiff_t>(length));
        // One read of the cell, so the two values of an entry always agree
        // even while host automation writes it.
        const float normalised = values[i]->load(std::memory_order_relaxed);
        appendLittleEndianFloat(chunkBuffer, parameter.toPlain(normalised));
        appendLittleEndianFloat(chunkBuffer, normalised);
    }
    std::vector<uint8_t> extra;
    saveExtraState(extra);
    appendLittleEndian32(chunkBuffer, static_cast<uint32_t>(extra.size()));
    chunkBuffer.insert(chunkBuffer.end(), extra.begin(), extra.end());
    return chunkBuffer;
}

bool Plugin::loadState(const uint8_t* data, uint32_t size) {
    if (data == nullptr || size < kHeaderSize) return false;
    if (std::memcmp(data, kChunkMagic, 4) != 0) return false;
    const uint32_t chunkVersion = readLittleEndian32(data + 4);
    const uint32_t entryCount = readLittleEndian32(data + 8);
    const bool hasNormalised = chunkVersion >= 2;

    // 64-bit positions: a length near 4 GiB must not wrap the bounds checks.
    uint64_t p = kHeaderSize;
    for (uint32_t entry = 0; entry < entryCount; ++entry) {
        if (p >= size) return false;
        const uint32_t idLength = data[p];
        if (p + 1 + idLength + 4 > size) return false;
        const uint8_t* id = data + p + 1;
        const float plain = readLittleEndianFloat(data + p + 1 + idLength);
        p += 5 + idLength;
        float normalised = -1.0f;  // absent
        if (hasNormalised) {
            if (p + 4 > size) return false;
            normalised = readLittleEndianFloat(data + p);
            p += 4;
        }

        const int32_t k = findParameter(parameters, id, idLength);
        // A NaN or infinite plain value has no meaning in any mapping: the
        // parameter keeps its value rather than taking an arbitrary end.
        if (k < 0 || !std::isfinite(plain)) continue;
        const Parameter& parameter = parameters[static_cast<size_t>(k)];
        float cell;
        // A NaN normalised value fails both comparisons and counts as absent.
        if (normalised >= 0.0f && normalised <= 1.0f &&
            std::fabs(parameter.toPlain(normalised) - plain) <=
                (std::fabs(plain) + 1.0f) * 0.0001f) {
            cell = normalised;
        } else {
            cell = clamp01(parameter.toNormalized(plain));
        }
        values[static_cast<size_t>(k)]->store(cell, std::memory_order_relaxed);
        parameterChanged(k, parameter.toPlain(cell));
    }

    if (p + 4 <= size) {
        const uint32_t extraSize = readLittleEndian32(data + p);
        if (extraSize != 0 && extraSize <= size - (p + 4)) loadExtraState(data + p + 4, extraSize);
    }
    // Release after the cells, so the reset on the audio thread sees them all.
    resetPending.store(true, std::memory_order_release);
    return true;
}

}  // namespace kzu
