/*
 * Formats levels and numbers as short texts.
 */
#include "level_meter.h"

#include <cstdio>

namespace render {

std::string decibelsText(double level) {
    // The negated test also catches NaN; a level of 0.5 gives "-6.0 dBFS".
    if (!(level > 0.0)) return "-inf dBFS";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f dBFS", 20.0 * std::log10(level));
    return text;
}

std::string numberText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

}  // namespace render
