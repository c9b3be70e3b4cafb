// A file that appears under its name only when it is complete: written to a
// hidden temporary file beside the target, made durable and renamed over it
// at commit, and removed if it is never committed, so a failed run leaves
// nothing half written. A file it replaces keeps its permissions. A run killed outright (or a power cut)
// cannot remove its temporary file; the next one for the same target does. Each temporary file is locked
// while its writer lives, so a running writer's file is never taken for such a leftover.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace render {

class PendingFile {
public:
    // Throws RenderError when the folder cannot take a new file.
    explicit PendingFile(const std::string& target);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Owned here and open until commit or destruction.
    int descriptor() const { return descriptor_; }
    const std::string& temporaryPath() const { return temporary_; }
    // Leftovers of killed runs for the same target, removed on the way in.
    const std::vector<std::string>& removedLeftovers() const { return removedLeftovers_; }

    // Makes the data durable; throws when any of it did not reach the disk.
    void sync();
    // Syncs, gives the file the permissions of the file it replaces (a new
    // file gets the usual ones) and renames it to the target.
    void commit();

private:
    std::string target_;
    std::string temporary_;
    std::vector<std::string> removedLeftovers_;
    int descriptor_ = -1;
    mode_t mode_ = 0;
    bool committed_ = false;
};

// The hidden name pattern beside target, without mkstemp's six characters:
// ".NAME.partial-", or where that would be too long a name for the folder,
// NAME cut short and marked with a hash of the whole.
std::string temporaryPrefix(const std::string& target);

// Writes bytes to path through a PendingFile, and reads them back before
// the file gets its name.
void writeFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes);

// Reads a whole file of at most limit bytes; throws RenderError naming the
// path and the reason, or the limit for a larger file.
std::vector<uint8_t> readWholeFile(const std::string& path, const char* what, size_t limit);

}  // namespace render
