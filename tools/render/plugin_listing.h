// --list: what a host sees of a plug-in, written for the person choosing
// --program and --set values.
#pragma once

#include <cstdio>
#include <string>

#include "vst_host.h"

namespace render {

void printListing(std::FILE* stream, kzuhost::Instance& instance, const std::string& path);

// 'KmTk', or the number when the four bytes are not printable.
std::string uniqueIdText(int32_t id);

}  // namespace render
