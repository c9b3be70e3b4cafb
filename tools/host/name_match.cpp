/*
 * Looks a name up in two passes over lower-cased copies: whole names first, then parts, so an
 * exact match wins even when other names contain it.
 */
#include "name_match.h"

#include <cctype>

namespace kzuhost {

std::string lowerCase(const std::string& text) {
    std::string lower = text;
    // std::tolower is undefined for negative values other than EOF, which a plain char can hold.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

NameMatch matchName(const std::string& typed, const std::vector<std::string>& names) {
    NameMatch match;
    const std::string wanted = lowerCase(typed);
    // An empty string would be found inside every name.
    if (wanted.empty()) return match;
    for (size_t i = 0; i < names.size(); ++i) {
        if (lowerCase(names[i]) == wanted) {
            match.index = static_cast<int>(i);
            return match;
        }
    }
    for (size_t i = 0; i < names.size(); ++i) {
        if (lowerCase(names[i]).find(wanted) != std::string::npos)
            match.candidates.push_back(static_cast<int>(i));
    }
    // A lone partial match becomes the result; candidates stay filled only when ambiguous.
    if (match.candidates.size() == 1) {
        match.index = match.candidates.front();
        match.candidates.clear();
    }
    return match;
}

std::string joinNames(const std::vector<std::string>& names, const char* separator) {
    std::string joined;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) joined += separator;
        joined += names[i];
    }
    return joined;
}

}  // namespace kzuhost
