#include "pending_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "render_error.h"

namespace render {

namespace {

std::string reason() { return std::strerror(errno); }

mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

}  // namespace

PendingFile::PendingFile(const std::string& target) : target_(target) {
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    // Hidden and beside the target, so the rename stays on one file system.
    std::string pattern = folder + "." + base + ".partial-XXXXXX";
    descriptor_ = ::mkstemp(&pattern[0]);
    if (descriptor_ < 0) throw RenderError("cannot write '" + target + "': " + reason());
    temporary_ = pattern;
}

PendingFile::~PendingFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
    if (!committed_) ::unlink(temporary_.c_str());
}

void PendingFile::commit() {
    // mkstemp makes the file private; the result gets what any new file gets.
    const mode_t mode = 0666 & ~currentUmask();
    if (::chmod(temporary_.c_str(), mode) != 0 || ::rename(temporary_.c_str(), target_.c_str()) != 0)
        throw RenderError("cannot write '" + target_ + "': " + reason());
    committed_ = true;
}

void writeFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
    PendingFile file(path);
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(file.descriptor(), bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) throw RenderError("cannot write '" + path + "': " + reason());
        written += static_cast<size_t>(count);
    }
    if (::close(file.descriptor()) != 0) {
        file.releaseDescriptor();
        throw RenderError("cannot write '" + path + "': " + reason());
    }
    file.releaseDescriptor();
    file.commit();
}

std::vector<uint8_t> readWholeFile(const std::string& path, const char* what) {
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    if (stream == nullptr) throw RenderError(std::string("cannot read ") + what + " '" + path + "': " + reason());
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, stream)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + count);
    const bool failed = std::ferror(stream) != 0;
    const std::string why = reason();
    std::fclose(stream);
    if (failed) throw RenderError(std::string("cannot read ") + what + " '" + path + "': " + why);
    return bytes;
}

}  // namespace render
