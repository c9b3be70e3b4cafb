#include "sound_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "name_match.h"
#include "render_error.h"

namespace render {

using kzuhost::lowerCase;

namespace {

std::string extensionOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return lowerCase(path.substr(dot));
}

int sndfileFormat(OutputFormat format) {
    switch (format) {
        case OutputFormat::WavFloat: return SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        case OutputFormat::Flac: return SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
        default: return SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    }
}

}  // namespace

InputSound::InputSound(const std::string& path) : path_(path) {
    struct stat status;
    if (::stat(path.c_str(), &status) != 0)
        throw RenderError("cannot read input '" + path + "': " + std::strerror(errno));
    if (S_ISDIR(status.st_mode)) throw RenderError("input '" + path + "' is a folder, not a sound file");
    if (::access(path.c_str(), R_OK) != 0)
        throw RenderError("cannot read input '" + path + "': " + std::strerror(errno));
    file_ = sf_open(path.c_str(), SFM_READ, &info_);
    if (file_ == nullptr)
        throw RenderError("unknown format: '" + path + "' is no sound file this tool reads " +
                          "(WAV, FLAC, AIFF, OGG and what else libsndfile knows): " + sf_strerror(nullptr));
    std::string refusal;
    if (info_.channels < 1 || info_.samplerate < 1)
        refusal = "input '" + path + "' has no channels or no sample rate";
    else if (info_.frames == 0)
        refusal = "input '" + path + "' holds no audio (0 frames)";
    if (!refusal.empty()) {
        sf_close(file_);
        file_ = nullptr;
        throw RenderError(refusal);
    }
    // "data : 768000 (should be 199920)": a chunk longer than the file.
    char log[4096] = {};
    sf_command(file_, SFC_GET_LOG_INFO, log, sizeof log - 1);
    headerOverstated_ = std::strstr(log, "(should be") != nullptr;
}

InputSound::~InputSound() {
    if (file_ != nullptr) sf_close(file_);
}

std::string InputSound::formatName() const {
    SF_FORMAT_INFO format = {};
    format.format = info_.format & SF_FORMAT_TYPEMASK;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &format, sizeof format) == 0 && format.name != nullptr) {
        std::string name = format.name;
        const size_t space = name.find(' ');
        return space == std::string::npos ? name : name.substr(0, space);
    }
    return "sound file";
}

int64_t InputSound::read(float* interleaved, int64_t count) {
    const sf_count_t got = sf_readf_float(file_, interleaved, count);
    if (got < 0 || (got < count && sf_error(file_) != SF_ERR_NO_ERROR))
        throw RenderError("cannot read input '" + path_ + "': " + sf_strerror(file_));
    return got;
}

OutputFormat resolveOutputFormat(OutputFormat requested, const std::string& path) {
    const std::string extension = extensionOf(path);
    const bool wavName = extension == ".wav" || extension == ".wave";
    const bool flacName = extension == ".flac";
    if (requested == OutputFormat::FromName) {
        if (wavName) return OutputFormat::Wav24;
        if (flacName) return OutputFormat::Flac;
        throw usageError("unknown output format for '" + path +
                         "': name it .wav or .flac, or choose --format wav24, wav32f or flac");
    }
    if ((wavName && requested == OutputFormat::Flac) || (flacName && requested != OutputFormat::Flac))
        throw usageError("--format " + describeFormat(requested) + " does not match the name '" + path + "'");
    return requested;
}

std::string describeFormat(OutputFormat format) {
    switch (format) {
        case OutputFormat::WavFloat: return "wav32f";
        case OutputFormat::Flac: return "flac";
        default: return "wav24";
    }
}

bool clipsAboveFullScale(OutputFormat format) { return format != OutputFormat::WavFloat; }

OutputSound::OutputSound(const std::string& path, OutputFormat format, int channels, int sampleRate)
    : path_(path) {
    SF_INFO info = {};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = sndfileFormat(format);
    if (!sf_format_check(&info))
        throw RenderError("cannot write " + describeFormat(format) + " with " + std::to_string(channels) +
                          " channels at " + std::to_string(sampleRate) + " Hz");
    pending_.reset(new PendingFile(path));
    // The descriptor stays the pending file's: it holds the file's lock.
    file_ = sf_open_fd(pending_->descriptor(), SFM_WRITE, &info, SF_FALSE);
    if (file_ == nullptr) throw RenderError("cannot write '" + path + "': " + sf_strerror(nullptr));
    // Integer files would wrap around above full scale; clipping is the lesser harm.
    sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

OutputSound::~OutputSound() {
    if (file_ != nullptr) sf_close(file_);
}

void OutputSound::write(const float* interleaved, int64_t count) {
    if (count <= 0) return;
    if (sf_writef_float(file_, interleaved, count) != count)
        throw RenderError("cannot write '" + path_ + "': " + sf_strerror(file_));
}

void OutputSound::commit() {
    SNDFILE* file = file_;
    file_ = nullptr;
    if (sf_close(file) != 0) throw RenderError("cannot write '" + path_ + "': " + sf_strerror(nullptr));
    pending_->commit();
}

}  // namespace render
