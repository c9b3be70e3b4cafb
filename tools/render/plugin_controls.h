// The render tool's settings applied to an instance the way a host applies
// them: a program through effSetProgram, a state through effSetChunk, and
// parameter texts through effString2Parameter. Every refusal becomes a
// RenderError naming the valid choices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "vst_host.h"

namespace render {

// NAME (case-insensitive, or a part of one name) or INDEX; answers the index.
int32_t chooseProgram(kzuhost::Instance& instance, const std::string& typed);

// No state is larger: a bigger file is refused before it is read, and a
// plug-in handing out a bigger one is not saved.
constexpr size_t kMaximumStateBytes = size_t{16} << 20;

void loadStateFile(kzuhost::Instance& instance, const std::string& path);
// Answers the number of bytes saved.
size_t saveStateFile(kzuhost::Instance& instance, const std::string& path);
// The file holds a state that a fresh instance of the library takes.
bool holdsStateOf(const kzuhost::Library& library, const std::string& path);

struct AppliedSetting {
    int32_t index = -1;
    std::string note;   // for the user, when the value is not quite what was typed
    std::string shown;  // the value with its unit when the display rounds it away ("0.5 %")
};

// Sets NAME to TEXT. Numbers are in the unit the display shows: Mix=0.5 on a
// percent control is 0.5 %, and "50%" or "50 %" is taken as 50.
AppliedSetting applySetting(kzuhost::Instance& instance, const std::string& name, const std::string& text);

}  // namespace render
