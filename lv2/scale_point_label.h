// The label an LV2 scale point carries for a choice. A rhythm's "T" or "D"
// is spelled out in front ("1/8D" is "Dotted 1/8"): some hosts key their
// scale points by a comparison that reads a leading number and ignores what
// follows the last one, so "1/8" and "1/8D" would be one point there and a
// label lost. Every other label is the choice's own.
#pragma once

#include <cctype>
#include <string>

namespace kzulv2 {

inline std::string scalePointLabel(const std::string& choice) {
    // digits "/" digits, then the one letter
    const size_t slash = choice.find('/');
    if (choice.size() < 4 || slash == 0 || slash == std::string::npos || slash + 2 >= choice.size())
        return choice;
    for (size_t i = 0; i + 1 < choice.size(); ++i)
        if (i != slash && !std::isdigit(static_cast<unsigned char>(choice[i]))) return choice;
    const std::string note = choice.substr(0, choice.size() - 1);
    switch (choice.back()) {
        case 'D':
            return "Dotted " + note;
        case 'T':
            return "Triplet " + note;
        default:
            return choice;
    }
}

}  // namespace kzulv2
