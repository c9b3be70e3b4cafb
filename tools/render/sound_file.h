// Sound files through libsndfile: the input read block by block in any
// format libsndfile knows, the output written as 24-bit WAV or FLAC by
// libsndfile or as 32-bit float WAV by a FloatWavWriter, through a
// PendingFile, and read back before it gets its name; or straight into a
// character device or FIFO.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "float_wav_writer.h"
#include "pending_file.h"
#include "render_options.h"
#include "write_target.h"

namespace render {

class InputSound {
public:
    // Throws RenderError: missing, unreadable, or not a sound file.
    explicit InputSound(const std::string& path);
    ~InputSound();
    InputSound(const InputSound&) = delete;
    InputSound& operator=(const InputSound&) = delete;

    int channels() const { return info_.channels; }
    int sampleRate() const { return info_.samplerate; }
    int64_t frames() const { return info_.frames; }
    // The header promised more than the file holds: libsndfile reads what
    // is there and says so only in its log.
    bool headerOverstated() const { return headerOverstated_; }
    std::string formatName() const;

    // Reads up to count interleaved frames; answers how many came.
    int64_t read(float* interleaved, int64_t count);

private:
    std::string path_;
    SF_INFO info_ = {};
    SNDFILE* file_ = nullptr;
    bool headerOverstated_ = false;
};

// The format an output name and --format ask for; throws RenderError (usage)
// for a name that is neither .wav nor .flac, or that contradicts --format.
OutputFormat resolveOutputFormat(OutputFormat requested, const std::string& path);
std::string describeFormat(OutputFormat format);
bool clipsAboveFullScale(OutputFormat format);

class OutputSound {
public:
    // Throws RenderError (usage) for what resolveWriteTarget refuses and for
    // a FIFO the format cannot stream into.
    OutputSound(const std::string& path, OutputFormat format, int channels, int sampleRate);
    ~OutputSound();
    OutputSound(const OutputSound&) = delete;
    OutputSound& operator=(const OutputSound&) = delete;

    void write(const float* interleaved, int64_t count);
    const std::vector<std::string>& removedLeftovers() const;
    // Closes the file, and gives it its name once it reads back whole.
    void commit();

private:
    void readBack();

    std::string path_;
    SF_INFO info_ = {};
    std::unique_ptr<PendingFile> pending_;
    int stream_ = -1;  // a device or FIFO written into
    SNDFILE* file_ = nullptr;
    std::unique_ptr<FloatWavWriter> floatWav_;  // in place of libsndfile for wav32f
    int64_t written_ = 0;
};

}  // namespace render
