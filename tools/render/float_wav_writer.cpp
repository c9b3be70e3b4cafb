/*
 * Writes interleaved float samples as a WAV file to a descriptor that the caller opens and closes.
 * start puts down a header with zero lengths, write appends samples and counts frames, and finish
 * goes back to the beginning and writes the header again with the final lengths. They have to be
 * called in that order, with the descriptor at the start of a seekable file.
 */
#include "float_wav_writer.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "little_endian.h"

namespace render {

namespace {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the samples are written as they lie in memory");

constexpr uint32_t kFormatChunkBytes = 18;
// RIFF header, format chunk, fact chunk and the data chunk's own header: 58 bytes. The RIFF length
// leaves out its first 8, so it is 50 plus the data.
constexpr uint64_t kHeaderBytes = 12 + 8 + kFormatChunkBytes + 12 + 8;
constexpr uint16_t kIeeeFloat = 3;
// RIFF counts its bytes in 32 bits.
constexpr uint64_t kLargestData = 0xFFFFFFFFu - (kHeaderBytes - 8);

// Copies exactly four characters, so the text must be at least that long.
void appendText(std::vector<uint8_t>& bytes, const char* text) { bytes.insert(bytes.end(), text, text + 4); }

void append16(std::vector<uint8_t>& bytes, uint16_t value) {
    bytes.push_back(static_cast<uint8_t>(value));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
}

}  // namespace

// write may take only part of the bytes or be interrupted by a signal, so it is repeated until all
// are out.
bool FloatWavWriter::writeAll(const void* bytes, uint64_t count) {
    const char* from = static_cast<const char*>(bytes);
    while (count > 0) {
        const ssize_t written = ::write(descriptor_, from, count);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            // A write of nothing sets no errno, yet callers rely on it after a failure.
            if (written == 0) errno = EIO;
            return false;
        }
        from += written;
        count -= static_cast<uint64_t>(written);
    }
    return true;
}

// Has the same size whatever the lengths are, so the second header covers the first exactly.
bool FloatWavWriter::writeHeader() {
    const uint64_t data = frames_ * static_cast<uint64_t>(channels_) * 4;
    const uint64_t byteRate = static_cast<uint64_t>(sampleRate_) * static_cast<uint64_t>(channels_) * 4;
    std::vector<uint8_t> header;
    appendText(header, "RIFF");
    kzu::appendLittleEndian32(header, static_cast<uint32_t>(kHeaderBytes - 8 + data));
    appendText(header, "WAVE");
    appendText(header, "fmt ");
    kzu::appendLittleEndian32(header, kFormatChunkBytes);
    append16(header, kIeeeFloat);
    append16(header, static_cast<uint16_t>(channels_));
    kzu::appendLittleEndian32(header, static_cast<uint32_t>(sampleRate_));
    kzu::appendLittleEndian32(header, byteRate > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(byteRate));
    append16(header, static_cast<uint16_t>(channels_ * 4));
    append16(header, 32);
    append16(header, 0);  // cbSize: no extension
    appendText(header, "fact");
    kzu::appendLittleEndian32(header, 4);
    // Counts frames, not the samples of all channels.
    kzu::appendLittleEndian32(header, static_cast<uint32_t>(frames_));
    appendText(header, "data");
    kzu::appendLittleEndian32(header, static_cast<uint32_t>(data));
    return writeAll(header.data(), header.size());
}

bool FloatWavWriter::start() { return writeHeader(); }

bool FloatWavWriter::write(const float* interleaved, int64_t frames) {
    const uint64_t total = (frames_ + static_cast<uint64_t>(frames)) * static_cast<uint64_t>(channels_) * 4;
    // Checked before anything is written. For stereo the limit is 536870905 frames, a little over
    // three hours at 48 kHz.
    if (total > kLargestData) {
        errno = EFBIG;
        return false;
    }
    if (!writeAll(interleaved, static_cast<uint64_t>(frames) * static_cast<uint64_t>(channels_) * 4))
        return false;
    frames_ += static_cast<uint64_t>(frames);
    return true;
}

// Leaves the descriptor just behind the header, so no samples may be written after it.
bool FloatWavWriter::finish() { return ::lseek(descriptor_, 0, SEEK_SET) == 0 && writeHeader(); }

}  // namespace render
