/*
 * Reads the input and writes the output as interleaved floats through libsndfile, except that
 * 32-bit float WAV goes through FloatWavWriter. An output is either a stream, opened in place, or
 * a pending file that takes its final name late. Callers construct an OutputSound, call write as
 * often as needed and then commit. For a pending file, commit finishes the sound data, syncs it,
 * reads it back and only then commits the file. Failures surface as RenderError.
 */
#include "sound_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "float_wav_writer.h"
#include "name_match.h"
#include "render_error.h"

namespace render {

using kzuhost::lowerCase;

namespace {

// A dot before the last slash belongs to a folder, so "/a.b/out" has no extension. The answer
// includes the dot and is in lower case: "OUT.WAV" gives ".wav".
std::string extensionOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return lowerCase(path.substr(dot));
}

// FromName would fall into the default and become 24-bit WAV, so the caller resolves it with
// resolveOutputFormat first.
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
    // The separate tests before sf_open exist for their messages: a missing file, a folder and an
    // unreadable file are each named as such instead of as an unknown format.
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
    // A constructor that throws does not run its destructor, so the open file has to be closed
    // here.
    if (!refusal.empty()) {
        sf_close(file_);
        file_ = nullptr;
        throw RenderError(refusal);
    }
    // "data : 768000 (should be 199920)": a chunk longer than the file.
    char log[4096] = {};
    // The last byte of the zeroed buffer is held back, so the log is terminated for strstr even
    // when it is cut.
    sf_command(file_, SFC_GET_LOG_INFO, log, sizeof log - 1);
    headerOverstated_ = std::strstr(log, "(should be") != nullptr;
}

InputSound::~InputSound() {
    if (file_ != nullptr) sf_close(file_);
}

std::string InputSound::formatName() const {
    // Masking to the container type drops the sample encoding. The library's name may carry a
    // remark, and the first word is kept: "WAV (Microsoft)" becomes "WAV".
    SF_FORMAT_INFO format = {};
    format.format = info_.format & SF_FORMAT_TYPEMASK;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &format, sizeof format) == 0 && format.name != nullptr) {
        std::string name = format.name;
        const size_t space = name.find(' ');
        return space == std::string::npos ? name : name.substr(0, space);
    }
    return "sound file";
}

// Counts are frames, so the buffer must hold count times the number of channels. A short read is
// the normal end of the sound unless the library reports an error; at the end the answer is 0.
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
    // A conflict is reported just for names known to mean the other container. wav32f goes with
    // ".wav", and an explicit format is accepted with an unfamiliar or absent extension.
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

// Float samples can hold values beyond 1.0, which the integer formats have to clip.
bool clipsAboveFullScale(OutputFormat format) { return format != OutputFormat::WavFloat; }

OutputSound::OutputSound(const std::string& named, OutputFormat format, int channels, int sampleRate)
    : path_(named) {
    const WriteTarget target = resolveWriteTarget(named, "the output", "out.wav");
    info_.samplerate = sampleRate;
    info_.channels = channels;
    info_.format = sndfileFormat(format);
    // The combination of format, channels and rate is checked before a descriptor is opened or a
    // pending file created.
    if (!sf_format_check(&info_))
        throw RenderError("cannot write " + describeFormat(format) + " with " + std::to_string(channels) +
                          " channels at " + std::to_string(sampleRate) + " Hz");
    // A WAV header is written last, at its start: only FLAC streams.
    if (target.fifo && format != OutputFormat::Flac)
        throw usageError("the output '" + named + "' is a FIFO, and " + describeFormat(format) +
                         " cannot be streamed into one; choose --format flac or name a file");
    int descriptor = -1;
    if (target.stream) {
        // There is no O_CREAT, so the stream must already exist. O_NOCTTY keeps a terminal named
        // as the output from becoming the controlling one.
        stream_ = ::open(target.path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (stream_ < 0) throw RenderError("cannot write '" + named + "': " + std::strerror(errno));
        descriptor = stream_;
    } else {
        pending_.reset(new PendingFile(target.path));
        // The descriptor stays the pending file's: it holds the file's lock.
        descriptor = pending_->descriptor();
    }
    if (format == OutputFormat::WavFloat) {
        floatWav_.reset(new FloatWavWriter(descriptor, channels, sampleRate));
        if (!floatWav_->start()) throw RenderError("cannot write '" + named + "': " + std::strerror(errno));
        return;
    }
    // The library gets a copy because opening may change the structure, and readBack later
    // compares against info_.
    SF_INFO info = info_;
    // SF_FALSE leaves the descriptor open when the sound file is closed; stream_ or the pending
    // file still owns it.
    file_ = sf_open_fd(descriptor, SFM_WRITE, &info, SF_FALSE);
    if (file_ == nullptr) throw RenderError("cannot write '" + named + "': " + sf_strerror(nullptr));
    // Integer files would wrap around above full scale; clipping is the lesser harm.
    sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

// This body runs before the members are destroyed, so the library finishes with the descriptor
// while pending_ still holds it.
OutputSound::~OutputSound() {
    if (file_ != nullptr) sf_close(file_);
    if (stream_ >= 0) ::close(stream_);
}

const std::vector<std::string>& OutputSound::removedLeftovers() const {
    // The function returns a reference, so a stream output needs an empty list that outlives the
    // call.
    static const std::vector<std::string> none;
    return pending_ ? pending_->removedLeftovers() : none;
}

void OutputSound::write(const float* interleaved, int64_t count) {
    if (count <= 0) return;
    if (floatWav_) {
        if (!floatWav_->write(interleaved, count))
            throw RenderError("cannot write '" + path_ + "': " + std::strerror(errno));
    } else if (sf_writef_float(file_, interleaved, count) != count) {
        throw RenderError("cannot write '" + path_ + "': " + sf_strerror(file_));
    }
    // The count grows after a successful write, and readBack holds the file to it.
    written_ += count;
}

void OutputSound::commit() {
    if (floatWav_) {
        if (!floatWav_->finish()) throw RenderError("cannot write '" + path_ + "': " + std::strerror(errno));
    } else {
        SNDFILE* file = file_;
        // The member is cleared before closing, so the destructor does not close the same handle
        // again if the error is thrown. The stream descriptor below is handled the same way.
        file_ = nullptr;
        if (sf_close(file) != 0) throw RenderError("cannot write '" + path_ + "': " + sf_strerror(nullptr));
    }
    if (stream_ >= 0) {
        const int descriptor = stream_;
        stream_ = -1;
        // close can report a write error that was delayed until now, so its result decides whether
        // the output counts. A stream cannot be read back and ends here.
        if (::close(descriptor) != 0)
            throw RenderError("cannot write '" + path_ + "': " + std::strerror(errno));
        return;
    }
    pending_->sync();
    // The check works on the temporary path, and a failure throws before the pending file is
    // committed.
    readBack();
    pending_->commit();
}

// libsndfile's FLAC writer can lose a failed write and still close cleanly:
// the file counts only once it reads back whole.
void OutputSound::readBack() {
    const std::string& written = pending_->temporaryPath();
    SF_INFO info = {};
    SNDFILE* file = sf_open(written.c_str(), SFM_READ, &info);
    if (file == nullptr)
        throw RenderError("cannot write '" + path_ + "': the file written does not read back (" +
                          sf_strerror(nullptr) + ")");
    // Dividing first rounds the buffer to whole frames: 6 channels give 10922 frames, or 65532
    // samples.
    std::vector<float> block(static_cast<size_t>(65536 / info_.channels * info_.channels));
    const sf_count_t blockFrames = static_cast<sf_count_t>(block.size()) / info_.channels;
    int64_t read = 0;
    sf_count_t got = 0;
    while ((got = sf_readf_float(file, block.data(), blockFrames)) > 0) read += got;
    // The error has to be fetched while the handle is still open.
    const bool failed = sf_error(file) != SF_ERR_NO_ERROR;
    sf_close(file);
    // The header's frame count and the number of frames decoded are both compared with what was
    // written, since a header can promise more than the data holds. Output of FloatWavWriter
    // passes here too, so its header must read back as the same format.
    const bool same = info.channels == info_.channels && info.samplerate == info_.samplerate &&
                      info.format == info_.format && info.frames == written_;
    if (failed || !same || read != written_)
        throw RenderError("cannot write '" + path_ + "': the file written reads back with " +
                          std::to_string(read) + " of its " + std::to_string(written_) +
                          " frames (is the disk full?)");
}

}  // namespace render
