// Test fixture around the test plug-in (kzu_test_plugin.so): opens it once
// per suite, creates instances with a chosen setup, and reaches the
// recording effect behind a record.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "recorder.h"
#include "vst_host.h"

namespace kzutest {

// Host-side channel buffers for one block; outputs start as garbage (7.0).
struct Channels {
    Channels(int32_t inputs, int32_t outputs, int32_t frameCount) : frames(frameCount) {
        for (int32_t c = 0; c < inputs; ++c)
            inputStorage.emplace_back(frameCount, 0.25f + static_cast<float>(c));
        for (int32_t c = 0; c < outputs; ++c) outputStorage.emplace_back(frameCount, 7.0f);
        for (auto& channel : inputStorage) in.push_back(channel.data());
        for (auto& channel : outputStorage) out.push_back(channel.data());
    }
    float** inputs() { return in.data(); }
    float** outputs() { return out.data(); }
    // Through the output pointer, which may have been aimed at an input.
    bool outputIs(int32_t channel, float value) const {
        const float* samples = out[static_cast<size_t>(channel)];
        for (int32_t i = 0; i < frames; ++i)
            if (samples[i] != value) return false;
        return true;
    }

    int32_t frames;
    std::vector<std::vector<float>> inputStorage;
    std::vector<std::vector<float>> outputStorage;
    std::vector<float*> in;
    std::vector<float*> out;
};

class RecorderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        library = kzuhost::Library::open(KZU_TEST_PLUGIN, error);
        ASSERT_NE(library, nullptr) << error;
        auto entry = reinterpret_cast<RecorderSharedEntry>(library->symbol(kRecorderSharedSymbol));
        ASSERT_NE(entry, nullptr);
        shared = entry();
    }
    static void TearDownTestSuite() {
        shared = nullptr;
        library.reset();
    }
    void SetUp() override {
        ASSERT_NE(shared, nullptr);
        shared->setup = RecorderSetup();
    }

    std::unique_ptr<kzuhost::Instance> create(const RecorderSetup& setup = RecorderSetup(),
                                              const kzuhost::HostOptions& options = {}) {
        shared->setup = setup;
        std::string error;
        auto instance = kzuhost::Instance::create(*library, error, options);
        shared->setup = RecorderSetup();
        return instance;
    }

    static Recorder& recorder(kzuhost::Instance& instance) {
        return *static_cast<Recorder*>(static_cast<kzu::Plugin*>(instance.effect()->object));
    }

    // Host requests go into the recorder's own step log, in order with its calls.
    static void logHostCalls(kzuhost::Instance& instance) {
        instance.observeHostCalls(&noteHostCall, &recorder(instance));
    }

    static inline std::unique_ptr<kzuhost::Library> library;
    static inline RecorderShared* shared = nullptr;

private:
    static void noteHostCall(void* context, int32_t opcode) {
        Recorder* r = static_cast<Recorder*>(context);
        if (opcode == audioMasterGetTime) r->note(Step::TimeRequest);
        if (opcode == audioMasterProcessEvents) r->note(Step::MidiSent);
    }
};

}  // namespace kzutest
