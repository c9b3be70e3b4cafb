// Our test host must read other makers' plug-ins as a real host does, or a
// passing suite could only mean that host and plug-in share one mistake.
// ZamDelay (Debian's zam-plugins) is the stranger; it exists only natively.
#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "vst_host.h"

namespace {

const char* const kZamDelay = "/usr/lib/vst/ZamDelay-vst.so";

TEST(ThirdPartyHost, readsZamDelayIdentityAndParameters) {
    if (std::string(KZU_TARGET_ARCH) != "x86_64")
        GTEST_SKIP() << "ZamDelay is installed for the build machine only";

    std::string error;
    std::unique_ptr<kzuhost::Library> library = kzuhost::Library::open(kZamDelay, error);
    ASSERT_TRUE(library) << error << " (tools/install-deps.sh installs zam-plugins)";
    std::unique_ptr<kzuhost::Instance> instance = kzuhost::Instance::create(*library, error);
    ASSERT_TRUE(instance) << error;
    instance->dispatch(effOpen);
    instance->setSampleRate(48000.0);
    instance->setBlockSize(256);

    const AEffect& effect = *instance->effect();
    const std::string name = instance->effectName();
    std::cout << "name " << name << ", vendor " << instance->vendorString() << ", inputs " << effect.numInputs
              << ", outputs " << effect.numOutputs << ", parameters " << effect.numParams << "\n";
    EXPECT_FALSE(name.empty());
    EXPECT_GT(effect.numInputs, 0);
    EXPECT_GT(effect.numOutputs, 0);
    ASSERT_GT(effect.numParams, 0);
    for (int32_t index = 0; index < effect.numParams; ++index) {
        const std::string parameter = instance->parameterName(index);
        std::cout << "  " << index << " " << parameter << " [" << instance->parameterLabel(index) << "] "
                  << instance->parameterDisplay(index) << "\n";
        EXPECT_FALSE(parameter.empty()) << "parameter " << index;
    }
}

}  // namespace
