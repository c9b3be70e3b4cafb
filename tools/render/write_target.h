// Where a file the render tool writes goes, decided before anything is
// written: a symbolic link leads to the file it names (the link stays), a
// character device or FIFO is written straight into and never replaced, and
// what must not be replaced is refused: a folder, a block device, a socket,
// a file without write permission.
#pragma once

#include <sys/types.h>

#include <string>

namespace render {

struct WriteTarget {
    std::string path;     // the file written: the name given, symbolic links followed
    bool exists = false;  // a regular file is there and will be replaced
    bool stream = false;  // a character device or FIFO, written straight into
    bool fifo = false;
};

// what names the file in messages ("output", "state file"), example a file
// name to suggest inside a folder. Throws RenderError (usage) for what must
// not be replaced.
WriteTarget resolveWriteTarget(const std::string& named, const std::string& what, const std::string& example);

// One file: the same device and inode, or, where either is not there yet,
// the same name in the same folder once links are followed.
bool sameFile(const std::string& one, const std::string& other);

}  // namespace render
