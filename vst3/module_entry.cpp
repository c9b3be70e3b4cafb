// The module's three exports and its factory of one class. The factory is a
// static object that lives as long as the module; each question about the
// class asks a fresh instance of the effect, so the names are the effect's
// own. No exception reaches the host.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "class_identity.h"
#include "plugin.h"
#include "plugin_factory.h"
#include "single_component.h"
#include "utf16_text.h"

namespace kzuvst3 {

namespace {

struct ClassFacts {
    std::string name;
    std::string vendor;
    std::string version;
};

// The effect's version number 1100 reads "1.1.0".
std::string versionText(int32_t version) {
    char text[32];
    std::snprintf(text, sizeof text, "%d.%d.%d", version / 1000, version / 100 % 10, version % 100);
    return text;
}

ClassFacts classFacts() {
    const std::unique_ptr<kzu::Plugin> plugin(kzu::createPlugin());
    return {plugin->name, plugin->vendor, versionText(plugin->version)};
}

void copyText(char8* destination, size_t capacity, const std::string& text) {
    const size_t length = std::min(text.size(), capacity - 1);
    std::memcpy(destination, text.data(), length);
    destination[length] = '\0';
}

// Each level of class info opens alike: the id, any number of instances, the
// category; fill writes what the level adds.
template <typename Info, typename Fill>
tresult describeClass(int32 index, Info* info, Fill fill) {
    if (index != 0 || info == nullptr) return kInvalidArgument;
    try {
        std::memset(info, 0, sizeof *info);
        std::memcpy(info->cid, kClassId.bytes, sizeof info->cid);
        info->cardinality = PClassInfo::kManyInstances;
        copyText(info->category, sizeof info->category, kAudioEffectClass);
        fill(*info, classFacts());
        return kResultOk;
    } catch (...) {
        return kInternalError;
    }
}

class Factory final : public IPluginFactory3 {
public:
    tresult queryInterface(const TUID iid, void** obj) override {
        if (obj == nullptr) return kInvalidArgument;
        const bool known = sameUid(iid, kFUnknownIid) || sameUid(iid, kIPluginFactoryIid) ||
                           sameUid(iid, kIPluginFactory2Iid) || sameUid(iid, kIPluginFactory3Iid);
        *obj = known ? this : nullptr;
        return known ? kResultOk : kNoInterface;
    }
    // Static: counting would change nothing.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }

    tresult getFactoryInfo(PFactoryInfo* info) override {
        if (info == nullptr) return kInvalidArgument;
        try {
            std::memset(info, 0, sizeof *info);
            copyText(info->vendor, sizeof info->vendor, classFacts().vendor);
            info->flags = PFactoryInfo::kUnicode;
            return kResultOk;
        } catch (...) {
            return kInternalError;
        }
    }

    int32 countClasses() override { return 1; }

    tresult getClassInfo(int32 index, PClassInfo* info) override {
        return describeClass(index, info, [](PClassInfo& i, const ClassFacts& facts) {
            copyText(i.name, sizeof i.name, facts.name);
        });
    }

    tresult getClassInfo2(int32 index, PClassInfo2* info) override {
        return describeClass(index, info, [](PClassInfo2& i, const ClassFacts& facts) {
            copyText(i.name, sizeof i.name, facts.name);
            copyText(i.subCategories, sizeof i.subCategories, kSubCategories);
            copyText(i.vendor, sizeof i.vendor, facts.vendor);
            copyText(i.version, sizeof i.version, facts.version);
            copyText(i.sdkVersion, sizeof i.sdkVersion, kSdkVersion);
        });
    }

    tresult getClassInfoUnicode(int32 index, PClassInfoW* info) override {
        return describeClass(index, info, [](PClassInfoW& i, const ClassFacts& facts) {
            copyUtf16(i.name, 64, facts.name);
            copyText(i.subCategories, sizeof i.subCategories, kSubCategories);
            copyUtf16(i.vendor, 64, facts.vendor);
            copyUtf16(i.version, 64, facts.version);
            copyUtf16(i.sdkVersion, 64, kSdkVersion);
        });
    }

    tresult createInstance(FIDString cid, FIDString iid, void** obj) override {
        if (obj == nullptr) return kInvalidArgument;
        *obj = nullptr;
        if (!sameUid(cid, kClassId)) return kInvalidArgument;
        SingleComponent* instance = nullptr;
        try {
            std::unique_ptr<kzu::Plugin> plugin(kzu::createPlugin());
            instance = new SingleComponent(plugin.get());
            plugin.release();
        } catch (...) {
            return kOutOfMemory;
        }
        // The host's reference is the one queryInterface adds.
        const tresult result = instance->queryInterface(iid, obj);
        instance->release();
        return result;
    }

    tresult setHostContext(FUnknown*) override { return kResultOk; }
};

Factory factory;

}  // namespace

}  // namespace kzuvst3

extern "C" {

__attribute__((visibility("default"))) kzuvst3::IPluginFactory* GetPluginFactory() {
    return &kzuvst3::factory;
}

// Nothing to set up or tear down: the factory is static and holds nothing.
__attribute__((visibility("default"))) bool ModuleEntry(void*) { return true; }
__attribute__((visibility("default"))) bool ModuleExit() { return true; }
}
