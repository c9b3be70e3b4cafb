// What a host sees of a plug-in: identity, channels, parameters with the
// values they take, and programs. The render tool's --list and
// tovikelst-info print this one listing; the details are for plug-in
// developers: flags, capabilities, pins, category and automation.
#pragma once

#include <cstdio>
#include <string>

#include "vst_host.h"

namespace kzuhost {

struct ListingStyle {
    bool details = false;
    std::string parameterHint;  // how a user of the tool sets one, "set with --set NAME=TEXT"
    std::string programHint;
};

void printListing(std::FILE* stream, Instance& instance, const std::string& path, const ListingStyle& style);

// 'KmTk' (0x4B6D546B), or the number alone when the four bytes are not printable.
std::string uniqueIdText(int32_t id);

}  // namespace kzuhost
