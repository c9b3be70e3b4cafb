// Writes state chunks byte by byte for tests, independently of the
// framework's writer, so a test can state exactly what a host hands over.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kzutest {

class ChunkBuilder {
public:
    ChunkBuilder(uint32_t version, uint32_t entryCount, const char* magic = "KZUP") {
        bytes.insert(bytes.end(), magic, magic + 4);
        u32(version);
        u32(entryCount);
    }

    // Version-1 entry: plain value only.
    ChunkBuilder& entry(const std::string& id, float plain) {
        bytes.push_back(static_cast<uint8_t>(id.size()));
        bytes.insert(bytes.end(), id.begin(), id.end());
        return f32(plain);
    }
    ChunkBuilder& entry(const std::string& id, float plain, float normalised) {
        entry(id, plain);
        return f32(normalised);
    }
    // Length, then the bytes.
    ChunkBuilder& extra(const std::vector<uint8_t>& state) {
        u32(static_cast<uint32_t>(state.size()));
        return raw(state);
    }
    ChunkBuilder& raw(const std::vector<uint8_t>& more) {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
    ChunkBuilder& u32(uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
        return *this;
    }
    ChunkBuilder& f32(float value) {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        return u32(bits);
    }

    std::vector<uint8_t> bytes;
};

}  // namespace kzutest
