// The host's tempo as the time port's atom sequence carries it: the last
// time:Position in the block, read without trusting a single size the host
// wrote. Every atom is read only inside its container's declared size
// (events in the sequence, properties in the object, values in the
// property), in 64-bit arithmetic so no size can wrap a bound.
#pragma once

#include <cstdint>

#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

namespace kzulv2 {

struct TimeUris {
    LV2_URID atomObject;
    LV2_URID atomBlank;
    LV2_URID atomFloat;
    LV2_URID atomDouble;
    LV2_URID atomInt;
    LV2_URID atomLong;
    LV2_URID timePosition;
    LV2_URID timeBeatsPerMinute;
};

TimeUris mapTimeUris(const LV2_URID_Map& map);

// What one block's sequence says about the tempo. A position without a
// number for beatsPerMinute means the host has no tempo to give; a number is
// passed on unjudged.
struct TempoNews {
    bool arrived = false;  // a whole time:Position came
    bool tempoKnown = false;
    double tempo = 0.0;
};

// capacity: the bytes readable from sequence on, its header included. An
// event that does not fit ends the walk; an object that does not fit, or
// whose properties do not, counts as never sent.
TempoNews readTempoNews(const LV2_Atom_Sequence* sequence, uint64_t capacity, const TimeUris& uris);

}  // namespace kzulv2
