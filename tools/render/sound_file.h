// Sound files through libsndfile: the input read block by block in any
// format libsndfile knows, the output written as 24-bit WAV, 32-bit float
// WAV or 24-bit FLAC through a PendingFile.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pending_file.h"
#include "render_options.h"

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
    OutputSound(const std::string& path, OutputFormat format, int channels, int sampleRate);
    ~OutputSound();
    OutputSound(const OutputSound&) = delete;
    OutputSound& operator=(const OutputSound&) = delete;

    void write(const float* interleaved, int64_t count);
    const std::vector<std::string>& removedLeftovers() const { return pending_->removedLeftovers(); }
    // Closes the file and gives it its name.
    void commit();

private:
    std::string path_;
    std::unique_ptr<PendingFile> pending_;
    SNDFILE* file_ = nullptr;
};

}  // namespace render
