// Tests of the built plug-in: the library is opened once per test and every
// instance goes through our host, as a real host would create it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "vst_host.h"

class BuiltPluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        library = kzuhost::Library::open(TOVIKELST_PLUGIN, error);
        ASSERT_NE(library, nullptr) << error;
    }
    std::unique_ptr<kzuhost::Instance> create() {
        std::string error;
        auto instance = kzuhost::Instance::create(*library, error);
        EXPECT_NE(instance, nullptr) << error;
        return instance;
    }
    std::unique_ptr<kzuhost::Library> library;
};
