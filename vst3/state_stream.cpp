#include "state_stream.h"

#include <algorithm>

namespace kzuvst3 {

namespace {

constexpr int32 kPiece = 4096;

}  // namespace

bool readState(IBStream& stream, std::vector<uint8_t>& bytes) {
    bytes.clear();
    while (bytes.size() < kLargestState) {
        const size_t before = bytes.size();
        const int32 asked = static_cast<int32>(std::min<size_t>(kPiece, kLargestState - before));
        bytes.resize(before + static_cast<size_t>(asked));
        int32 got = 0;
        const tresult result = stream.read(bytes.data() + before, asked, &got);
        if (got < 0 || got > asked) {
            bytes.clear();
            return false;
        }
        bytes.resize(before + static_cast<size_t>(got));
        if (result != kResultOk || got < asked) break;
    }
    return true;
}

bool writeState(IBStream& stream, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const int32 asked = static_cast<int32>(std::min<size_t>(kPiece, bytes.size() - done));
        int32 written = 0;
        void* piece = const_cast<uint8_t*>(bytes.data() + done);
        if (stream.write(piece, asked, &written) != kResultOk || written <= 0 || written > asked)
            return false;
        done += static_cast<size_t>(written);
    }
    return true;
}

}  // namespace kzuvst3
