// The texts VST 3 passes as UTF-16, to and from the framework's UTF-8.
#pragma once

#include <cstddef>
#include <string>

#include "vst3_interfaces.h"

namespace kzuvst3 {

// Writes text into a host's buffer of capacity units, cut at a whole
// character and always terminated.
void copyUtf16(TChar* destination, size_t capacity, const std::string& text);

// A host's terminated text, read up to limit units; an unpaired surrogate
// becomes U+FFFD.
std::string fromUtf16(const TChar* text, size_t limit);

}  // namespace kzuvst3
