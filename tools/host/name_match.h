// Finding a name the user typed among the names a plug-in offers. Musicians
// type "haze" for "Tovi Haze", so the match ignores case and, failing an
// exact match, accepts a part of one name that no other name shares.
#pragma once

#include <string>
#include <vector>

namespace kzuhost {

struct NameMatch {
    int index = -1;               // -1: no match, or more than one
    std::vector<int> candidates;  // the names that matched a part, when ambiguous
};

NameMatch matchName(const std::string& typed, const std::vector<std::string>& names);

std::string lowerCase(const std::string& text);

// "a, b, c": the valid choices for an error message.
std::string joinNames(const std::vector<std::string>& names, const char* separator = ", ");

}  // namespace kzuhost
