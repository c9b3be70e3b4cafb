// A file that appears under its name only when it is complete: written to a
// hidden temporary file beside the target, renamed over it at commit, and
// removed if it is never committed, so a failed run leaves nothing half
// written. A run killed outright (or a power cut) cannot remove its
// temporary file; the next one for the same target does. Each temporary file
// is locked while its writer lives, so a running writer's file is never
// taken for such a leftover.
#pragma once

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

    // Makes the data durable, gives the file the usual permissions and
    // renames it to the target.
    void commit();

private:
    std::string target_;
    std::string temporary_;
    std::vector<std::string> removedLeftovers_;
    int descriptor_ = -1;
    bool committed_ = false;
};

// The hidden name pattern beside target, without mkstemp's six characters.
std::string temporaryPrefix(const std::string& target);

// Writes bytes to path through a PendingFile.
void writeFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes);

// Reads a whole file; throws RenderError naming the path and the reason.
std::vector<uint8_t> readWholeFile(const std::string& path, const char* what);

}  // namespace render
