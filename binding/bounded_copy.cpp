#include "bounded_copy.h"

namespace kzu {

void boundedCopy(char* destination, const char* source, size_t maxCharacters) {
    size_t copied = 0;
    if (source != nullptr) {
        while (copied < maxCharacters && source[copied] != '\0') {
            destination[copied] = source[copied];
            ++copied;
        }
    }
    destination[copied] = '\0';
}

}  // namespace kzu
