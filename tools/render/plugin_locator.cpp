/*
 * Turns a plug-in name, or no name at all, into the path of an existing regular file. Both
 * searches walk the folders of vstFolders in order and take the first hit, so that order is the
 * precedence. A search without a hit throws an error listing the places tried.
 */
#include "plugin_locator.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "name_match.h"
#include "render_error.h"

namespace render {

using kzuhost::joinNames;

namespace {

const char* const kOwnPlugin = "tovikelst.so";

// stat follows symbolic links, so a link to a library counts, while a folder or a dangling link
// does not.
bool isFile(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// An unset variable arrives as null and adds nothing. Empty pieces are dropped, since an empty
// folder plus "/" would search the root: "/a::/b" gives "/a" and "/b".
void appendColonList(const char* list, std::vector<std::string>& folders) {
    if (list == nullptr) return;
    std::string text = list;
    size_t start = 0;
    // The start may equal the size after a trailing colon; substr then answers an empty piece,
    // which is skipped, and the loop ends.
    while (start <= text.size()) {
        const size_t end = text.find(':', start);
        const std::string folder =
            text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!folder.empty()) folders.push_back(folder);
        if (end == std::string::npos) break;
        start = end + 1;
    }
}

// A bare file name answers ".", and "/tool" answers an empty string, which becomes the root again
// once "/" is appended.
std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// The running executable, so a tool started through PATH finds its plug-in.
std::string executablePath(const std::string& toolPath) {
    // readlink writes no terminating zero, so the string is built from the returned length.
    char buffer[4096];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length > 0) return std::string(buffer, static_cast<size_t>(length));
    return toolPath;
}

}  // namespace

std::vector<std::string> vstFolders() {
    std::vector<std::string> folders;
    appendColonList(std::getenv("LXVST_PATH"), folders);
    appendColonList(std::getenv("VST_PATH"), folders);
    if (const char* home = std::getenv("HOME")) {
        folders.push_back(std::string(home) + "/.lxvst");
        folders.push_back(std::string(home) + "/.vst");
    }
    for (const char* folder :
         {"/usr/local/lib/lxvst", "/usr/local/lib/vst", "/usr/lib/lxvst", "/usr/lib/vst"})
        folders.push_back(folder);
    return folders;
}

std::string locateOwnPlugin(const std::string& toolPath) {
    const std::string toolFolder = folderOf(executablePath(toolPath));
    // The list is built before any test because the error message prints it too.
    std::vector<std::string> candidates = {toolFolder + "/" + kOwnPlugin,
                                           toolFolder + "/../lib/vst/" + kOwnPlugin};
    for (const std::string& folder : vstFolders()) candidates.push_back(folder + "/" + kOwnPlugin);
    for (const std::string& candidate : candidates)
        if (isFile(candidate)) return candidate;
    throw RenderError(std::string("cannot find ") + kOwnPlugin + "; looked in:\n  " +
                      joinNames(candidates, "\n  ") + "\nname one with --plugin FILE");
}

std::string locatePlugin(const std::string& named) {
    if (named.find('/') != std::string::npos) {
        if (!isFile(named)) throw RenderError("plug-in '" + named + "' does not exist");
        return named;
    }
    // dlopen reads a bare name as a system library: make it a path.
    if (isFile(named)) return "./" + named;
    std::vector<std::string> looked;
    for (const std::string& folder : vstFolders()) {
        // Within a folder the name as typed comes before the one with ".so" added, but an earlier
        // folder wins over either form in a later one.
        for (const std::string& file : {named, named + ".so"}) {
            const std::string candidate = folder + "/" + file;
            if (isFile(candidate)) return candidate;
        }
        looked.push_back(folder);
    }
    throw RenderError("cannot find plug-in '" + named + "' here or in:\n  " + joinNames(looked, "\n  "));
}

}  // namespace render
