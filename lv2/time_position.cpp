/*
 * Finds the tempo in the event sequence a host delivers to the time port. The binding maps the
 * URIs once at instantiation and passes the resulting ids to each scan, which walks the events,
 * looks for a tempo in position objects and converts it to double. Sizes come from the data
 * itself, so they are checked in 64-bit arithmetic before the bytes they describe are read.
 */
#include "time_position.h"

#include <cstring>

#include <lv2/time/time.h>

namespace kzulv2 {

namespace {

// Copied out: a hostile offset need not be aligned for the type.
template <typename T>
T readAt(const uint8_t* bytes, uint64_t at) {
    T value;
    std::memcpy(&value, bytes + at, sizeof value);
    return value;
}

// Atoms start on multiples of 8 bytes: 5 becomes 8, and 8 stays 8. In 64 bits a size near 4 GiB
// cannot wrap to 0.
uint64_t padded(uint64_t size) { return (size + 7u) & ~uint64_t{7u}; }

// On false, value is left untouched. A body shorter than its type is refused before it is read.
bool numberOf(const TimeUris& uris, const LV2_Atom& atom, const uint8_t* body, double& value) {
    if (atom.type == uris.atomFloat && atom.size >= sizeof(float))
        value = static_cast<double>(readAt<float>(body, 0));
    else if (atom.type == uris.atomDouble && atom.size >= sizeof(double))
        value = readAt<double>(body, 0);
    else if (atom.type == uris.atomInt && atom.size >= sizeof(int32_t))
        value = readAt<int32_t>(body, 0);
    else if (atom.type == uris.atomLong && atom.size >= sizeof(int64_t))
        value = static_cast<double>(readAt<int64_t>(body, 0));
    else
        return false;
    return true;
}

// body: the object's atom.size bytes, all readable. The first beatsPerMinute
// counts, as lv2_atom_object_get would have it.
void readPosition(const TimeUris& uris, const LV2_Atom& atom, const uint8_t* body,
                  TempoNews& news) {
    if (atom.type != uris.atomObject && atom.type != uris.atomBlank) return;
    const uint64_t size = atom.size;
    if (size < sizeof(LV2_Atom_Object_Body)) return;
    if (readAt<LV2_Atom_Object_Body>(body, 0).otype != uris.timePosition) return;
    bool found = false;
    bool known = false;
    double tempo = 0.0;
    for (uint64_t at = sizeof(LV2_Atom_Object_Body); at < size;) {
        // A property that overruns the object discards the whole object, even a tempo already
        // found, because news is written only after the loop.
        if (at + sizeof(LV2_Atom_Property_Body) > size) return;
        const LV2_Atom_Property_Body property = readAt<LV2_Atom_Property_Body>(body, at);
        const uint64_t valueAt = at + sizeof(LV2_Atom_Property_Body);
        if (valueAt + property.value.size > size) return;
        if (!found && property.key == uris.timeBeatsPerMinute) {
            found = true;
            known = numberOf(uris, property.value, body + valueAt, tempo);
        }
        at = valueAt + padded(property.value.size);
    }
    // A position without a readable tempo still counts as news: arrived with tempoKnown false
    // makes the binding drop the tempo it had.
    news.arrived = true;
    news.tempoKnown = known;
    if (known) news.tempo = tempo;
}

}  // namespace

TimeUris mapTimeUris(const LV2_URID_Map& map) {
    TimeUris uris;
    uris.atomObject = map.map(map.handle, LV2_ATOM__Object);
    uris.atomBlank = map.map(map.handle, LV2_ATOM__Blank);
    uris.atomFloat = map.map(map.handle, LV2_ATOM__Float);
    uris.atomDouble = map.map(map.handle, LV2_ATOM__Double);
    uris.atomInt = map.map(map.handle, LV2_ATOM__Int);
    uris.atomLong = map.map(map.handle, LV2_ATOM__Long);
    uris.timePosition = map.map(map.handle, LV2_TIME__Position);
    uris.timeBeatsPerMinute = map.map(map.handle, LV2_TIME__beatsPerMinute);
    return uris;
}

TempoNews readTempoNews(const LV2_Atom_Sequence* sequence, uint64_t capacity,
                        const TimeUris& uris) {
    TempoNews news;
    if (sequence == nullptr || capacity < sizeof(LV2_Atom_Sequence)) return news;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(sequence);
    // An atom's size leaves out its own 8-byte header. An empty sequence says 8, so declared is
    // 16, where the first event would start, and the loop does not run.
    const uint64_t declared = sizeof(LV2_Atom) + uint64_t{readAt<LV2_Atom>(bytes, 0).size};
    const uint64_t end = declared < capacity ? declared : capacity;
    // The padding after an event's body may lie beyond the end; the body may not.
    for (uint64_t at = sizeof(LV2_Atom_Sequence); at + sizeof(LV2_Atom_Event) <= end;) {
        const LV2_Atom_Event event = readAt<LV2_Atom_Event>(bytes, at);
        const uint64_t bodyAt = at + sizeof(LV2_Atom_Event);
        if (bodyAt + event.body.size > end) break;
        // Each later position overwrites news, so the last one in the block wins.
        readPosition(uris, event.body, bytes + bodyAt, news);
        at = bodyAt + padded(event.body.size);
    }
    return news;
}

}  // namespace kzulv2
