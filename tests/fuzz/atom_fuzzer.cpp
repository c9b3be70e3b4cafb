// Random time ports for the LV2 plug-in: the input is the atom sequence a
// host hands in, header and all, read in a heap block of exactly its length
// so that any read beyond it is caught. One instance, made once at a low rate
// (a short line keeps each execution quick), runs a short block on each; the
// tempo it last took carries over to the next input, as in a host.
//
// The URIDs are fixed (kUris order, 1 upwards), so the seed corpus, written
// with them, holds valid sequences for the search to mutate. Beyond the
// sanitizers: the reader gives the same news whether the header claims more
// than the buffer or is cut to it, and a block of input within full scale
// stays within the saturator's bound whatever tempo arrived.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include "../output_bound.h"
#include "port_layout.h"
#include "time_position.h"
#include "tovi_kelst.h"

extern "C" const LV2_Descriptor* lv2_descriptor(uint32_t index);

namespace {

void check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "atom_fuzzer: %s\n", what);
    std::abort();
}

// 1: Sequence, 2: Object, ..., 11: time:speed.
const char* const kUris[] = {
    LV2_ATOM__Sequence, LV2_ATOM__Object, LV2_ATOM__Blank,    LV2_ATOM__Float, LV2_ATOM__Double,
    LV2_ATOM__Int,      LV2_ATOM__Long,   LV2_TIME__Position, LV2_TIME__bar,   LV2_TIME__beatsPerMinute,
    LV2_TIME__speed,
};
constexpr uint32_t kUriCount = sizeof kUris / sizeof kUris[0];

LV2_URID mapUri(LV2_URID_Map_Handle, const char* uri) {
    for (uint32_t i = 0; i < kUriCount; ++i)
        if (std::strcmp(kUris[i], uri) == 0) return i + 1;
    check(false, "the plug-in mapped a URI the fuzzer does not know");
    return 0;
}

constexpr uint32_t kFrames = 16;
constexpr float kInputLevel = 0.5f;

struct Rig {
    Rig() : layout(ports()), audio(static_cast<size_t>(layout.timePort()), std::vector<float>(kFrames)) {
        descriptor = lv2_descriptor(0);
        check(descriptor != nullptr, "no descriptor");
        const LV2_Feature* features[] = {&mapFeature, nullptr};
        handle = descriptor->instantiate(descriptor, 1000.0, "", features);
        check(handle != nullptr, "instantiate refused 1000 Hz");
        for (int32_t c = 0; c < layout.timePort(); ++c)
            descriptor->connect_port(handle, static_cast<uint32_t>(c), audio[static_cast<size_t>(c)].data());
        const tovi::ToviKelst effect;
        for (const kzu::Parameter& parameter : effect.parameters) controls.push_back(parameter.defaultValue);
        for (int32_t i = 0; i < layout.parameters; ++i)
            descriptor->connect_port(handle, static_cast<uint32_t>(layout.firstParameter() + i),
                                     &controls[static_cast<size_t>(i)]);
        descriptor->activate(handle);
        uris = kzulv2::mapTimeUris(map);
    }
    static kzulv2::PortLayout ports() {
        const tovi::ToviKelst effect;
        return kzulv2::PortLayout{effect.numInputs, effect.numOutputs, effect.parameterCount()};
    }

    LV2_URID_Map map{nullptr, &mapUri};
    LV2_Feature mapFeature{LV2_URID__map, &map};
    const kzulv2::PortLayout layout;
    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle handle = nullptr;
    std::vector<std::vector<float>> audio;
    std::vector<float> controls;
    kzulv2::TimeUris uris{};
};

bool sameNews(const kzulv2::TempoNews& a, const kzulv2::TempoNews& b) {
    return a.arrived == b.arrived && a.tempoKnown == b.tempoKnown &&
           std::memcmp(&a.tempo, &b.tempo, sizeof a.tempo) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Rig rig;
    // As given: the header may claim more than there is.
    std::vector<uint8_t> given(data, data + size);
    const kzulv2::TempoNews asGiven = kzulv2::readTempoNews(
        given.empty() ? nullptr : reinterpret_cast<const LV2_Atom_Sequence*>(given.data()), size, rig.uris);
    if (size < sizeof(LV2_Atom)) return 0;

    // As a host keeps the port's contract: the header's size within the buffer.
    std::vector<uint8_t> port(data, data + size);
    LV2_Atom header;
    std::memcpy(&header, port.data(), sizeof header);
    if (header.size > size - sizeof header) header.size = static_cast<uint32_t>(size - sizeof header);
    std::memcpy(port.data(), &header, sizeof header);
    const kzulv2::TempoNews kept =
        kzulv2::readTempoNews(reinterpret_cast<const LV2_Atom_Sequence*>(port.data()), size, rig.uris);
    check(sameNews(asGiven, kept), "the news depends on a size claimed beyond the buffer");

    const kzulv2::PortLayout& layout = rig.layout;
    rig.descriptor->connect_port(rig.handle, static_cast<uint32_t>(layout.timePort()), port.data());
    for (int32_t c = 0; c < layout.inputs; ++c)
        for (uint32_t i = 0; i < kFrames; ++i)
            rig.audio[static_cast<size_t>(c)][i] = i % 2 == 0 ? kInputLevel : -kInputLevel;
    rig.descriptor->run(rig.handle, kFrames);
    for (int32_t c = layout.firstOutput(); c < layout.timePort(); ++c)
        for (uint32_t i = 0; i < kFrames; ++i)
            check(std::fabs(rig.audio[static_cast<size_t>(c)][i]) <= echotest::outputBound(kInputLevel),
                  "an output beyond the saturator's bound");
    // The port is not read outside run; left connected it would dangle.
    rig.descriptor->connect_port(rig.handle, static_cast<uint32_t>(layout.timePort()), nullptr);
    return 0;
}
