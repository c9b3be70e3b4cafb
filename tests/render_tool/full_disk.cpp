// Preloaded into a tool (LD_PRELOAD), makes the disk fill up: after
// KZU_FULL_DISK_AFTER bytes written to regular files, a write stops short
// and every later one fails with ENOSPC, as on a file system that filled
// while the tool wrote. Standard output and error are left alone.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

using WriteFunction = ssize_t (*)(int, const void*, size_t);

size_t budget() {
    static const size_t bytes = [] {
        const char* text = std::getenv("KZU_FULL_DISK_AFTER");
        return text == nullptr ? static_cast<size_t>(-1) : std::strtoull(text, nullptr, 10);
    }();
    return bytes;
}

size_t used = 0;

}  // namespace

extern "C" __attribute__((visibility("default"))) ssize_t write(int descriptor, const void* data,
                                                                size_t count) {
    static const WriteFunction real = reinterpret_cast<WriteFunction>(::dlsym(RTLD_NEXT, "write"));
    struct stat status;
    if (descriptor <= STDERR_FILENO || ::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
        return real(descriptor, data, count);
    if (used >= budget()) {
        errno = ENOSPC;
        return -1;
    }
    const size_t left = budget() - used;
    const ssize_t written = real(descriptor, data, count < left ? count : left);
    if (written > 0) used += static_cast<size_t>(written);
    return written;
}
