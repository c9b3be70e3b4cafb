// Where the render tool finds a plug-in library: our own tovikelst.so when
// none is named, or a named one given as a path or as a bare file name.
#pragma once

#include <string>
#include <vector>

namespace render {

// The folders a bare name is looked up in: $LXVST_PATH and $VST_PATH (colon
// lists), ~/.lxvst, ~/.vst and the system folders Linux hosts scan.
std::vector<std::string> vstFolders();

// Our own plug-in: beside the tool (build tree), in ../lib/vst (installed),
// then the VST folders. Throws RenderError listing where it looked.
std::string locateOwnPlugin(const std::string& toolPath);

// A path ("./x.so", "/usr/lib/vst/x.so") is taken as it is; a bare name
// ("ZamDelay-vst", "ZamDelay-vst.so") is looked up in the VST folders.
// Throws RenderError when the file does not exist.
std::string locatePlugin(const std::string& named);

}  // namespace render
