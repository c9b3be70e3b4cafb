// A probe created through the real entry point, so requests go through the
// binding's dispatcher and frame; the test reaches the probe behind it.
#pragma once

#include <gtest/gtest.h>

#include "probe_plugin.h"
#include "vst2.h"

extern "C" AEffect* VSTPluginMain(audioMasterCallback host);

class ProbeBehindEntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        effect = VSTPluginMain(nullptr);
        ASSERT_NE(effect, nullptr);
        probe = static_cast<kzutest::ProbePlugin*>(static_cast<kzu::Plugin*>(effect->object));
    }
    void TearDown() override {
        if (effect != nullptr) effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    }
    AEffect* effect = nullptr;
    kzutest::ProbePlugin* probe = nullptr;
};
