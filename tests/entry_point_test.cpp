// VSTPluginMain, the record it fills, the two parameter callbacks and close,
// through the real exported entry of the built libraries.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "allocation_probe.h"
#include "published_identity.h"
#include "recorder_fixture.h"

namespace {

using kzuhost::Instance;
using kzuhost::Library;
using kzutest::RecorderSetup;
using kzutest::RecorderTest;

TEST(ToviKelstRecord, CarriesTheEffectsIdentityAndCounts) {
    std::string error;
    auto library = Library::open(TOVIKELST_PLUGIN, error);
    ASSERT_NE(library, nullptr) << error;
    auto instance = Instance::create(*library, error);
    ASSERT_NE(instance, nullptr) << error;
    const AEffect& e = *instance->effect();
    EXPECT_EQ(e.magic, 0x56737450);
    EXPECT_EQ(e.numPrograms, published::kProgramCount);
    EXPECT_EQ(e.numParams, published::kParameterCount);
    EXPECT_EQ(e.numInputs, published::kInputs);
    EXPECT_EQ(e.numOutputs, published::kOutputs);
    EXPECT_EQ(e.flags, 0x30);
    EXPECT_EQ(e.initialDelay, 0);
    EXPECT_EQ(e.ioRatio, 1.0f);
    EXPECT_EQ(e.uniqueID, published::kUniqueId);
    EXPECT_EQ(e.version, published::kVersion);
    EXPECT_EQ(e.process, nullptr);
    EXPECT_EQ(e.processDoubleReplacing, nullptr);
    EXPECT_NE(e.dispatcher, nullptr);
    EXPECT_NE(e.setParameter, nullptr);
    EXPECT_NE(e.getParameter, nullptr);
    EXPECT_NE(e.processReplacing, nullptr);
    EXPECT_NE(e.object, nullptr);
    EXPECT_EQ(e.resvd1, 0);
    EXPECT_EQ(e.resvd2, 0);
    EXPECT_EQ(e.realQualities, 0);
    EXPECT_EQ(e.offQualities, 0);
    for (char c : e.future) EXPECT_EQ(c, 0);
    // The record links back: the instance's effect member is this record.
    EXPECT_EQ(static_cast<kzu::Plugin*>(e.object)->effect, instance->effect());
}

TEST(ToviKelstRecord, ParametersStartAtTheirNormalisedDefaults) {
    std::string error;
    auto library = Library::open(TOVIKELST_PLUGIN, error);
    ASSERT_NE(library, nullptr) << error;
    auto instance = Instance::create(*library, error);
    ASSERT_NE(instance, nullptr) << error;
    for (int32_t i = 0; i < published::kParameterCount; ++i)
        EXPECT_FLOAT_EQ(instance->getParameter(i), published::kParameters[i].defaultNormalised) << i;
}

class EntryPoint : public RecorderTest {};

TEST_F(EntryPoint, ARefusedVersionQueryCreatesNothing) {
    kzuhost::HostOptions refusing;
    refusing.versionAnswer = 0;
    const int32_t destroyedBefore = shared->destroyed;
    EXPECT_EQ(create(RecorderSetup(), refusing), nullptr);
    EXPECT_EQ(shared->liveInstances, 0);
    EXPECT_EQ(shared->destroyed, destroyedBefore);  // never constructed
}

TEST_F(EntryPoint, WorksWithoutAHostCallback) {
    AEffect* effect = library->entry()(nullptr);
    ASSERT_NE(effect, nullptr);
    kzu::Plugin* plugin = static_cast<kzu::Plugin*>(effect->object);
    EXPECT_EQ(plugin->hostCallback, nullptr);
    EXPECT_EQ(plugin->effect, effect);
    // Blocks run without a host to ask for the time.
    kzutest::Channels channels(2, 2, 16);
    effect->processReplacing(effect, channels.inputs(), channels.outputs(), 16);
    EXPECT_FALSE(static_cast<kzutest::Recorder*>(plugin)->lastContext.hasTimeInfo);
    EXPECT_EQ(effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(shared->liveInstances, 0);
}

TEST_F(EntryPoint, RecordFollowsTheInstancesSetup) {
    struct Case {
        const char* what;
        RecorderSetup setup;
        int32_t programs, inputs, outputs, flags;
    };
    RecorderSetup noPresets;
    noPresets.withPresets = false;
    RecorderSetup synth;
    synth.isSynth = true;
    RecorderSetup threePins;
    threePins.numInputs = 3;
    threePins.numOutputs = 1;
    const Case cases[] = {
        {"plain", RecorderSetup(), 2, 2, 2, 0x30},
        {"no presets", noPresets, 1, 2, 2, 0x30},
        {"synth", synth, 2, 2, 2, 0x130},
        {"three in, one out", threePins, 2, 3, 1, 0x30},
    };
    for (const Case& c : cases) {
        auto instance = create(c.setup);
        ASSERT_NE(instance, nullptr) << c.what;
        const AEffect& e = *instance->effect();
        EXPECT_EQ(e.numPrograms, c.programs) << c.what;
        EXPECT_EQ(e.numParams, kzutest::kRecorderParameterCount) << c.what;
        EXPECT_EQ(e.numInputs, c.inputs) << c.what;
        EXPECT_EQ(e.numOutputs, c.outputs) << c.what;
        EXPECT_EQ(e.flags, c.flags) << c.what;
        EXPECT_EQ(e.uniqueID, 0x4B7A5263) << c.what;
        EXPECT_EQ(e.version, 7) << c.what;
    }
}

TEST_F(EntryPoint, AFailingConstructorGivesNullAndLeavesNothingBehind) {
    RecorderSetup failing;
    failing.throwInConstructor = true;
    // The first failure may warm up the unwinder's caches; the second is measured.
    EXPECT_EQ(create(failing), nullptr);
    const int32_t destroyedBefore = shared->destroyed;
#if KZU_ALLOCATION_PROBE
    allocation_probe::Counting counting;
#endif
    shared->setup = failing;
    AEffect* effect = library->entry()(nullptr);
    shared->setup = RecorderSetup();
    EXPECT_EQ(effect, nullptr);
    EXPECT_EQ(shared->liveInstances, 0);
    EXPECT_EQ(shared->destroyed, destroyedBefore + 1);  // the half-built instance was unwound
#if KZU_ALLOCATION_PROBE
    EXPECT_GT(counting.allocations(), 0);  // parameters were registered before the failure
    EXPECT_EQ(counting.allocations(), counting.releases());
#endif
}

TEST_F(EntryPoint, AFailedRecordAllocationDeletesTheInstance) {
#if !KZU_ALLOCATION_PROBE
    GTEST_SKIP() << "sanitizer build: allocation probe absent";
#else
    allocation_probe::state().failCallocOfSize = sizeof(AEffect);
    const int32_t destroyedBefore = shared->destroyed;
    allocation_probe::Counting counting;
    AEffect* effect = library->entry()(nullptr);
    allocation_probe::state().failCallocOfSize = 0;
    EXPECT_EQ(effect, nullptr);
    EXPECT_EQ(shared->liveInstances, 0);
    EXPECT_EQ(shared->destroyed, destroyedBefore + 1);
    EXPECT_EQ(counting.allocations(), counting.releases());
#endif
}

TEST_F(EntryPoint, CloseDestroysTheInstanceOnceWithoutCallingTheHost) {
    auto instance = create();
    ASSERT_NE(instance, nullptr);
    int32_t hostCalls = 0;
    instance->observeHostCalls([](void* count, int32_t) { ++*static_cast<int32_t*>(count); }, &hostCalls);
    const int32_t destroyedBefore = shared->destroyed;
    EXPECT_EQ(shared->liveInstances, 1);
    EXPECT_EQ(instance->dispatch(effClose), 0);
    EXPECT_EQ(shared->liveInstances, 0);
    EXPECT_EQ(shared->destroyed, destroyedBefore + 1);
    EXPECT_EQ(hostCalls, 0);
}

TEST_F(EntryPoint, SetParameterClampsStoresAndNotifiesEveryTime) {
    auto instance = create();
    ASSERT_NE(instance, nullptr);
    kzutest::Recorder& r = recorder(*instance);
    struct Case {
        float sent, stored, plain;
    };
    // Gain is linear 0..100.
    const Case cases[] = {
        {1.5f, 1.0f, 100.0f},
        {-0.25f, 0.0f, 0.0f},
        {0.5f, 0.5f, 50.0f},
        {0.5f, 0.5f, 50.0f},  // the same value again still notifies
        {std::numeric_limits<float>::infinity(), 1.0f, 100.0f},
        {-std::numeric_limits<float>::infinity(), 0.0f, 0.0f},
    };
    int32_t changes = r.changes;
    for (const Case& c : cases) {
        instance->setParameter(kzutest::kGain, c.sent);
        EXPECT_EQ(instance->getParameter(kzutest::kGain), c.stored) << c.sent;
        EXPECT_EQ(r.changes, ++changes) << c.sent;
        EXPECT_EQ(r.lastChangedIndex, kzutest::kGain);
        EXPECT_EQ(r.lastChangedPlain, c.plain) << c.sent;
    }
    // A stepped parameter hears the plain value of the stored figure.
    instance->setParameter(kzutest::kSteps, 0.5f);
    EXPECT_EQ(r.lastChangedPlain, std::round(-3.0f + 0.5f * 15.0f));
}

TEST_F(EntryPoint, SetParameterIgnoresBadIndicesAndNaN) {
    auto instance = create();
    ASSERT_NE(instance, nullptr);
    kzutest::Recorder& r = recorder(*instance);
    instance->setParameter(kzutest::kGain, 0.75f);
    const int32_t changes = r.changes;
    instance->setParameter(-1, 0.3f);
    instance->setParameter(kzutest::kRecorderParameterCount, 0.3f);
    instance->setParameter(kzutest::kGain, std::numeric_limits<float>::quiet_NaN());
    instance->setParameter(kzutest::kGain, -std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(r.changes, changes);
    EXPECT_EQ(instance->getParameter(kzutest::kGain), 0.75f);
    EXPECT_EQ(instance->getParameter(-1), 0.0f);
    EXPECT_EQ(instance->getParameter(kzutest::kRecorderParameterCount), 0.0f);
}

TEST_F(EntryPoint, AFailingNotificationStaysInsideThePlugin) {
    auto instance = create();
    ASSERT_NE(instance, nullptr);
    recorder(*instance).throwInParameterChanged = true;
    instance->setParameter(kzutest::kGain, 0.125f);  // would terminate the test if it escaped
    EXPECT_EQ(instance->getParameter(kzutest::kGain), 0.125f);
}

TEST_F(EntryPoint, CallbacksOfARecordWithoutInstanceAnswerNeutrally) {
    AEffect orphan = {};
    orphan.magic = kEffectMagic;
    auto instance = create();
    ASSERT_NE(instance, nullptr);
    const AEffect& live = *instance->effect();
    live.setParameter(&orphan, 0, 0.5f);
    EXPECT_EQ(live.getParameter(&orphan, 0), 0.0f);
    kzutest::Channels channels(2, 2, 8);
    live.processReplacing(&orphan, channels.inputs(), channels.outputs(), 8);
    EXPECT_TRUE(channels.outputIs(0, 7.0f));
    for (int32_t opcode : {0, 1, 3, 5, 12, 45, 58, 79})
        EXPECT_EQ(live.dispatcher(&orphan, opcode, 0, 1, nullptr, 0.0f), 0) << opcode;
}

}  // namespace
