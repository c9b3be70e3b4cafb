#include "write_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "render_error.h"

namespace render {

namespace {

// As many links as the kernel follows before it gives up (ELOOP).
constexpr int kMaximumLinks = 40;

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// The file a chain of symbolic links ends in, there or not; false for a
// chain that never ends.
bool followLinks(const std::string& named, std::string& path) {
    path = named;
    for (int hop = 0; hop < kMaximumLinks; ++hop) {
        struct stat status;
        if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return true;
        std::string link(static_cast<size_t>(PATH_MAX), '\0');
        const ssize_t length = ::readlink(path.c_str(), &link[0], link.size());
        if (length <= 0) return true;
        link.resize(static_cast<size_t>(length));
        path = link[0] == '/' ? link : folderOf(path) + link;
    }
    return false;
}

// The folder resolved to its real path, the last name as it is.
std::string canonicalName(const std::string& path) {
    const std::string folder = folderOf(path);
    char* real = ::realpath(folder.empty() ? "." : folder.c_str(), nullptr);
    if (real == nullptr) return path;
    const std::string name = std::string(real) + "/" + path.substr(folder.size());
    std::free(real);
    return name;
}

}  // namespace

WriteTarget resolveWriteTarget(const std::string& named, const std::string& what,
                               const std::string& example) {
    const std::string quoted = what + " '" + named + "'";
    WriteTarget target;
    target.path = named;
    // The kernel follows links that name no file, such as /dev/stdout's.
    struct stat status;
    const bool there = ::stat(named.c_str(), &status) == 0;
    if (!there || S_ISREG(status.st_mode)) {
        if (!followLinks(named, target.path))
            throw usageError(quoted + " is a chain of symbolic links that never ends");
        if (!there) return target;  // new, or fails when written
    }
    if (S_ISDIR(status.st_mode))
        throw usageError(quoted + " is a folder; give the name of a file in it, such as '" + named +
                         (named.back() == '/' ? "" : "/") + example + "'");
    if (S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode)) {
        target.stream = true;
        target.fifo = S_ISFIFO(status.st_mode);
        return target;
    }
    if (S_ISBLK(status.st_mode)) throw usageError(quoted + " is a block device (a disk); it is not replaced");
    if (!S_ISREG(status.st_mode)) throw usageError(quoted + " is a socket, not a file; it is not replaced");
    // Root may write anything: a file nobody may write is still taken as
    // one its owner wants kept.
    if (::faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) != 0 || (status.st_mode & 0222) == 0)
        throw usageError(quoted + " has no write permission, so it is not replaced; choose another name" +
                         " or allow writing (chmod u+w)");
    target.exists = true;
    return target;
}

bool sameFile(const std::string& one, const std::string& other) {
    struct stat first;
    struct stat second;
    if (::stat(one.c_str(), &first) == 0 && ::stat(other.c_str(), &second) == 0)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    std::string firstFile;
    std::string secondFile;
    return followLinks(one, firstFile) && followLinks(other, secondFile) &&
           canonicalName(firstFile) == canonicalName(secondFile);
}

}  // namespace render
