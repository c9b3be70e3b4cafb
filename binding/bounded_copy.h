// The one way a text reaches a host buffer: at most N characters, then a
// zero byte, so the host must offer N + 1 bytes.
#pragma once

#include <cstddef>

namespace kzu {

// A null source counts as empty; the destination must not be null.
void boundedCopy(char* destination, const char* source, size_t maxCharacters);

}  // namespace kzu
