// The component state through a host's IBStream: the framework's state chunk,
// byte for byte. Reading stops at a bound, so a damaged or endless stream
// never makes the instance allocate without end. Control threads only.
#pragma once

#include <cstdint>
#include <vector>

#include "vst3_interfaces.h"

namespace kzuvst3 {

// Far above any chunk the effect writes (a few hundred bytes). Past it, the
// first kLargestState bytes are as good a view as the VST 2 edition takes
// of a chunk beyond 4 GiB.
constexpr uint32 kLargestState = 1u << 20;

// What the stream holds from where it stands, up to kLargestState bytes.
// False when the stream answers a read with more bytes than were asked for
// or fewer than none; the end of the stream and a read error both end the state.
bool readState(IBStream& stream, std::vector<uint8_t>& bytes);

// All of bytes, or false: a full or failing stream is reported, not hidden.
bool writeState(IBStream& stream, const std::vector<uint8_t>& bytes);

}  // namespace kzuvst3
