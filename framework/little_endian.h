// Little-endian byte order for the state chunk, assembled byte by byte: the
// chunk has no alignment, and 32-bit ARM faults on some unaligned loads, so
// nothing here reads a multi-byte value through a cast pointer.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace kzu {

inline void appendLittleEndian32(std::vector<uint8_t>& bytes, uint32_t value) {
    bytes.push_back(static_cast<uint8_t>(value));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
    bytes.push_back(static_cast<uint8_t>(value >> 16));
    bytes.push_back(static_cast<uint8_t>(value >> 24));
}

inline void appendLittleEndianFloat(std::vector<uint8_t>& bytes, float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    appendLittleEndian32(bytes, bits);
}

inline uint32_t readLittleEndian32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

inline float readLittleEndianFloat(const uint8_t* bytes) {
    const uint32_t bits = readLittleEndian32(bytes);
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace kzu
