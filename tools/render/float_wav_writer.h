// 32-bit float WAV as sox and ffmpeg write it: WAVE_FORMAT_IEEE_FLOAT with
// the 18-byte format chunk a non-PCM format has (cbSize 0), then a fact
// chunk. libsndfile writes the chunk 16 bytes long, and sox warns about that
// on every read of the file.
#pragma once

#include <cstdint>

namespace render {

class FloatWavWriter {
public:
    FloatWavWriter(int descriptor, int channels, int sampleRate)
        : descriptor_(descriptor), channels_(channels), sampleRate_(sampleRate) {}

    // Each answers false with errno set when the file did not take it.
    bool start();
    bool write(const float* interleaved, int64_t frames);
    // Puts the lengths into the header.
    bool finish();

private:
    bool writeAll(const void* bytes, uint64_t count);
    bool writeHeader();

    int descriptor_;
    int channels_;
    int sampleRate_;
    uint64_t frames_ = 0;
};

}  // namespace render
