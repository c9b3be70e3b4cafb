#include "pending_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

constexpr size_t kUniqueCharacters = 6;  // mkstemp's XXXXXX

// A writer holds its lock until after the rename, and the kernel drops it
// when the writer dies however it dies: a file whose lock is free is a
// leftover.
std::vector<std::string> removeLeftovers(const std::string& target) {
    std::vector<std::string> removed;
    const std::string prefix = temporaryPrefix(target);
    const size_t slash = prefix.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : prefix.substr(0, slash + 1);
    const std::string namePrefix = slash == std::string::npos ? prefix : prefix.substr(slash + 1);
    DIR* directory = ::opendir(folder.c_str());
    if (directory == nullptr) return removed;
    std::vector<std::string> candidates;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string name = entry->d_name;
        if (name.size() == namePrefix.size() + kUniqueCharacters &&
            name.compare(0, namePrefix.size(), namePrefix) == 0)
            candidates.push_back(slash == std::string::npos ? name : folder + name);
    }
    ::closedir(directory);
    for (const std::string& path : candidates) {
        const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (descriptor < 0) continue;
        struct stat status;
        if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) &&
            ::flock(descriptor, LOCK_EX | LOCK_NB) == 0 && ::unlink(path.c_str()) == 0)
            removed.push_back(path);
        ::close(descriptor);
    }
    return removed;
}

}  // namespace

std::string temporaryPrefix(const std::string& target) {
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    // Hidden, beside the target so the rename stays on one file system, and
    // with no sound file's extension at the end.
    const std::string suffix = ".partial-";
    const long longest = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    const size_t nameMax = longest > 0 ? static_cast<size_t>(longest) : 255;
    if (1 + base.size() + suffix.size() + kUniqueCharacters <= nameMax) return folder + "." + base + suffix;
    // FNV-1a: two long names that start alike still get prefixes of their own.
    uint32_t hash = 2166136261u;
    for (unsigned char c : base) hash = (hash ^ c) * 16777619u;
    char mark[16];
    std::snprintf(mark, sizeof mark, "~%08x", hash);
    size_t keep = nameMax - 1 - std::strlen(mark) - suffix.size() - kUniqueCharacters;
    // Cut between characters, not inside one of UTF-8's.
    while (keep > 0 && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80) --keep;
    return folder + "." + base.substr(0, keep) + mark + suffix;
}

PendingFile::PendingFile(const std::string& target) : target_(target) {
    struct stat replaced;
    if (::stat(target.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode))
        mode_ = replaced.st_mode & 0777;
    else
        mode_ = 0666 & ~currentUmask();
    removedLeftovers_ = removeLeftovers(target);
    std::string pattern = temporaryPrefix(target) + std::string(kUniqueCharacters, 'X');
    descriptor_ = ::mkostemp(&pattern[0], O_CLOEXEC);
    if (descriptor_ < 0) throw RenderError("cannot write '" + target + "': " + reason());
    temporary_ = pattern;
    // A new file of our own: nobody else can hold its lock yet.
    if (::flock(descriptor_, LOCK_EX | LOCK_NB) != 0) {
        const std::string why = reason();
        ::close(descriptor_);
        ::unlink(temporary_.c_str());
        throw RenderError("cannot write '" + target + "': " + why);
    }
}

PendingFile::~PendingFile() {
    if (!committed_) ::unlink(temporary_.c_str());
    if (descriptor_ >= 0) ::close(descriptor_);
}

void PendingFile::sync() {
    if (::fsync(descriptor_) != 0) throw RenderError("cannot write '" + target_ + "': " + reason());
    // Network file systems report a failed write at close; closing a
    // duplicate hears it while the lock holds.
    const int duplicate = ::dup(descriptor_);
    if (duplicate < 0 || ::close(duplicate) != 0)
        throw RenderError("cannot write '" + target_ + "': " + reason());
}

void PendingFile::commit() {
    sync();
    // mkstemp makes the file private.
    if (::fchmod(descriptor_, mode_) != 0 || ::rename(temporary_.c_str(), target_.c_str()) != 0)
        throw RenderError("cannot write '" + target_ + "': " + reason());
    committed_ = true;
    ::close(descriptor_);
    descriptor_ = -1;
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
    file.sync();
    if (readWholeFile(file.temporaryPath(), "back", bytes.size()) != bytes)
        throw RenderError("cannot write '" + path + "': the file does not read back as written");
    file.commit();
}

std::vector<uint8_t> readWholeFile(const std::string& path, const char* what, size_t limit) {
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    if (stream == nullptr)
        throw RenderError(std::string("cannot read ") + what + " '" + path + "': " + reason());
    auto tooLarge = [&]() {
        return RenderError(std::string(what) + " '" + path + "' is larger than " + std::to_string(limit) +
                           " bytes");
    };
    struct stat status;
    if (::fstat(::fileno(stream), &status) == 0 && S_ISREG(status.st_mode) &&
        static_cast<uint64_t>(status.st_size) > limit) {
        std::fclose(stream);
        throw tooLarge();
    }
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    size_t count;
    // A device such as /dev/zero never ends: reading stops one byte past the limit.
    while (bytes.size() <= limit &&
           (count = std::fread(buffer, 1, std::min(sizeof buffer, limit + 1 - bytes.size()), stream)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + count);
    const bool failed = std::ferror(stream) != 0;
    const std::string why = reason();
    std::fclose(stream);
    if (failed) throw RenderError(std::string("cannot read ") + what + " '" + path + "': " + why);
    if (bytes.size() > limit) throw tooLarge();
    return bytes;
}

}  // namespace render
