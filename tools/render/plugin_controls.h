// The render tool's settings applied to an instance the way a host applies
// them: a program through effSetProgram, a state through effSetChunk, and
// parameter texts through effString2Parameter. Every refusal becomes a
// RenderError naming the valid choices.
#pragma once

#include <string>

#include "vst_host.h"

namespace render {

// NAME (case-insensitive, or a part of one name) or INDEX; answers the index.
int32_t chooseProgram(kzuhost::Instance& instance, const std::string& typed);

void loadStateFile(kzuhost::Instance& instance, const std::string& path);
void saveStateFile(kzuhost::Instance& instance, const std::string& path);

// Sets NAME to TEXT; answers a note for the user when the plug-in took the
// value but moved it into its range (empty otherwise).
std::string applySetting(kzuhost::Instance& instance, const std::string& name, const std::string& text);

}  // namespace render
