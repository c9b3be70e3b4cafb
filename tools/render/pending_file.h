// A file that appears under its name only when it is complete: written to a
// temporary file beside the target, renamed over it at commit, and removed
// if it is never committed, so a failed run leaves nothing half written.
#pragma once

#include <string>
#include <vector>
#include <cstdint>

namespace render {

class PendingFile {
public:
    // Throws RenderError when the folder cannot take a new file.
    explicit PendingFile(const std::string& target);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // The temporary file's descriptor; whoever takes it over closes it.
    int descriptor() const { return descriptor_; }
    void releaseDescriptor() { descriptor_ = -1; }
    const std::string& temporaryPath() const { return temporary_; }

    // Gives the file the usual permissions and renames it to the target.
    void commit();

private:
    std::string target_;
    std::string temporary_;
    int descriptor_ = -1;
    bool committed_ = false;
};

// Writes bytes to path through a PendingFile.
void writeFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes);

// Reads a whole file; throws RenderError naming the path and the reason.
std::vector<uint8_t> readWholeFile(const std::string& path, const char* what);

}  // namespace render
