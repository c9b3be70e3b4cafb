// A minimal LV2 host of our own, for every architecture (liblilv exists only
// natively): dlopens the bundle's binary, takes lv2_descriptor(0), offers
// urid:map, and drives one instance through its ports: audio, the controls
// as plain values, and an atom sequence that can carry a time:Position.
// It knows the port order from the same layout the bundle generator uses.
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include "port_layout.h"

namespace lv2host {

// URIs to numbers, 1 upwards; never forgets one.
class UridMap {
public:
    UridMap()
        : map_{this, &UridMap::callback}, unmap_{this, &UridMap::uriOf}, feature_{LV2_URID__map, &map_} {}
    UridMap(const UridMap&) = delete;
    UridMap& operator=(const UridMap&) = delete;

    LV2_URID map(const char* uri) {
        for (size_t i = 0; i < uris_.size(); ++i)
            if (uris_[i] == uri) return static_cast<LV2_URID>(i + 1);
        uris_.emplace_back(uri);
        return static_cast<LV2_URID>(uris_.size());
    }
    const LV2_Feature* feature() const { return &feature_; }
    LV2_URID_Map* map() { return &map_; }
    LV2_URID_Unmap* unmap() { return &unmap_; }

private:
    static LV2_URID callback(LV2_URID_Map_Handle handle, const char* uri) {
        return static_cast<UridMap*>(handle)->map(uri);
    }
    static const char* uriOf(LV2_URID_Unmap_Handle handle, LV2_URID urid) {
        const std::vector<std::string>& uris = static_cast<UridMap*>(handle)->uris_;
        return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
    }
    std::vector<std::string> uris_;
    LV2_URID_Map map_;
    LV2_URID_Unmap unmap_;
    LV2_Feature feature_;
};

class Library {
public:
    static std::unique_ptr<Library> open(const std::string& path, std::string& error) {
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            error = dlerror();
            return nullptr;
        }
        typedef const LV2_Descriptor* (*Entry)(uint32_t);
        const Entry entry = reinterpret_cast<Entry>(dlsym(handle, "lv2_descriptor"));
        if (entry == nullptr || entry(0) == nullptr) {
            error = "no lv2_descriptor(0) in " + path;
            dlclose(handle);
            return nullptr;
        }
        std::unique_ptr<Library> library(new Library);
        library->handle_ = handle;
        library->descriptor_ = entry(0);
        library->second_ = entry(1);
        return library;
    }
    ~Library() { dlclose(handle_); }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    const LV2_Descriptor& descriptor() const { return *descriptor_; }
    // lv2_descriptor(1): there is only one plug-in, so null.
    const LV2_Descriptor* second() const { return second_; }

private:
    Library() = default;
    void* handle_ = nullptr;
    const LV2_Descriptor* descriptor_ = nullptr;
    const LV2_Descriptor* second_ = nullptr;
};

// One instance with every port connected to storage of its own; tests may
// connect a port elsewhere or to nothing.
class Instance {
public:
    static std::unique_ptr<Instance> create(const Library& library, double rate,
                                            const kzulv2::PortLayout& layout, bool offerMap = true) {
        std::unique_ptr<Instance> instance(new Instance(library, layout));
        const LV2_Feature* features[] = {offerMap ? instance->map_.feature() : nullptr, nullptr};
        instance->handle_ = library.descriptor().instantiate(&library.descriptor(), rate, "", features);
        if (instance->handle_ == nullptr) return nullptr;
        for (int32_t c = 0; c < layout.inputs + layout.outputs; ++c)
            instance->connect(c, instance->audio_[static_cast<size_t>(c)].data());
        instance->connect(layout.timePort(), instance->atoms_.data());
        for (int32_t i = 0; i < layout.parameters; ++i)
            instance->connect(layout.firstParameter() + i, &instance->controls_[static_cast<size_t>(i)]);
        instance->clearTime();
        return instance;
    }
    ~Instance() {
        if (active_) descriptor_.deactivate(handle_);
        descriptor_.cleanup(handle_);
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    void connect(int32_t port, void* data) {
        descriptor_.connect_port(handle_, static_cast<uint32_t>(port), data);
    }
    void activate() {
        descriptor_.activate(handle_);
        active_ = true;
    }
    void run(uint32_t frames) { descriptor_.run(handle_, frames); }

    float& control(int32_t index) { return controls_[static_cast<size_t>(index)]; }
    const kzulv2::PortLayout& layout() const { return layout_; }
    UridMap& map() { return map_; }

    // The next run sees an empty sequence: the host's time did not change.
    void clearTime() {
        LV2_Atom_Sequence sequence;
        sequence.atom.type = map_.map(LV2_ATOM__Sequence);
        sequence.atom.size = sizeof(LV2_Atom_Sequence_Body);
        sequence.body.unit = 0;
        sequence.body.pad = 0;
        std::memcpy(atoms_.data(), &sequence, sizeof sequence);
    }
    // Appends a time:Position at frame 0 whose beatsPerMinute is the given
    // atom (type and body), or that has none when type is 0.
    void sendPosition(const char* type, const void* body, uint32_t size) {
        // Built by offsets into the buffer and copied in whole records, so
        // the compiler sees every write inside the buffer.
        uint8_t* const base = reinterpret_cast<uint8_t*>(atoms_.data());
        LV2_Atom_Sequence sequence;
        std::memcpy(&sequence, base, sizeof sequence);
        const size_t eventAt = sizeof(LV2_Atom) + sequence.atom.size;
        LV2_Atom_Object object;
        object.atom.type = map_.map(LV2_ATOM__Object);
        object.atom.size = sizeof(LV2_Atom_Object_Body);
        object.body.id = 0;
        object.body.otype = map_.map(LV2_TIME__Position);
        const size_t propertyAt = eventAt + sizeof(LV2_Atom_Event) + sizeof(LV2_Atom_Object_Body);
        if (type != nullptr) {
            LV2_Atom_Property_Body property;
            property.key = map_.map(LV2_TIME__beatsPerMinute);
            property.context = 0;
            property.value.type = map_.map(type);
            property.value.size = size;
            std::memcpy(base + propertyAt, &property, sizeof property);
            std::memcpy(base + propertyAt + sizeof property, body, size);
            object.atom.size += static_cast<uint32_t>(sizeof(LV2_Atom_Property_Body)) + padded(size);
        }
        LV2_Atom_Event event;
        event.time.frames = 0;
        event.body = object.atom;
        std::memcpy(base + eventAt, &event, sizeof event);
        std::memcpy(base + eventAt + sizeof event, &object.body, sizeof object.body);
        sequence.atom.size += static_cast<uint32_t>(sizeof(LV2_Atom_Event)) + padded(object.atom.size);
        std::memcpy(base, &sequence, sizeof sequence);
    }
    void sendTempo(float beatsPerMinute) { sendPosition(LV2_ATOM__Float, &beatsPerMinute, sizeof(float)); }

    float* audio(int32_t port) { return audio_[static_cast<size_t>(port)].data(); }
    static constexpr uint32_t kMaximumFrames = 8192;

private:
    Instance(const Library& library, const kzulv2::PortLayout& layout)
        : descriptor_(library.descriptor()), layout_(layout),
          audio_(static_cast<size_t>(layout.inputs + layout.outputs),
                 std::vector<float>(kMaximumFrames, 0.0f)),
          controls_(static_cast<size_t>(layout.parameters), 0.0f), atoms_(512, 0) {}
    static uint32_t padded(uint32_t size) { return (size + 7u) & ~7u; }

    const LV2_Descriptor& descriptor_;
    kzulv2::PortLayout layout_;
    UridMap map_;
    LV2_Handle handle_ = nullptr;
    bool active_ = false;
    std::vector<std::vector<float>> audio_;
    std::vector<float> controls_;
    std::vector<uint64_t> atoms_;  // 8-byte aligned, as atoms must be
};

}  // namespace lv2host
