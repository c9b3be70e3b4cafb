// What a careless or hostile VST 3 host may do: ask for interfaces nobody
// declared, pass null where a record belongs, process before setting up or
// switching on, send blocks of no frames or far more than announced, spoil
// the block's record, and send parameter values outside 0 to 1 or not a
// number. The answer is an error code, silence or what the VST 2 edition
// makes of the same, never a crash.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "echo_rig.h"
#include "golden_renders.h"
#include "published_identity.h"
#include "vst3_render_rig.h"

namespace {

using echotest::Settings;
using echotest::Stereo;
using namespace vst3host;

void* const kGarbage = reinterpret_cast<void*>(0x5A5A5A5A);

// Every object a host holds answers an unknown id with kNoInterface and a
// null pointer, and a null destination with an error.
TEST(Vst3Interfaces, UnknownIdsAnswerNoInterfaceAndNull) {
    auto instance = vst3test::create();
    ASSERT_NE(instance, nullptr);
    const Uid unknown = makeUid(0x12345678, 0x9ABCDEF0, 0x0FEDCBA9, 0x87654321);
    // FUnknown's id in COM byte order, which a Windows-minded host might send.
    const Uid swapped = makeUid(0x00000000, 0x00000000, 0x000000C0, 0x46000000);
    FUnknown* objects[] = {vst3test::module().factory(), instance->component(), instance->processor(),
                           instance->controller(), instance->units()};
    for (FUnknown* object : objects) {
        ASSERT_NE(object, nullptr);
        for (const Uid* iid : {&unknown, &swapped}) {
            void* found = kGarbage;
            EXPECT_EQ(object->queryInterface(iid->bytes, &found), kNoInterface);
            EXPECT_EQ(found, nullptr);
        }
        EXPECT_NE(object->queryInterface(kFUnknownIid.bytes, nullptr), kResultOk);
        void* found = kGarbage;
        EXPECT_NE(object->queryInterface(nullptr, &found), kResultOk);
        EXPECT_EQ(found, nullptr);
    }
    // Every face of the one object leads to every other.
    for (FUnknown* object : objects) {
        if (object == objects[0]) continue;
        for (const Uid* iid : {&kIComponentIid, &kIAudioProcessorIid, &kIEditControllerIid, &kIUnitInfoIid}) {
            Ptr<FUnknown> face = query<FUnknown>(object, *iid);
            EXPECT_TRUE(face);
        }
    }
}

TEST(Vst3Factory, RefusesUnknownClassesAndNullRecords) {
    IPluginFactory& factory = *vst3test::module().factory();
    const Uid unknown = makeUid(1, 2, 3, 4);
    const char8* classId = reinterpret_cast<const char8*>(published::kVst3ClassId);
    struct Request {
        const char* name;
        const char8* cid;
        const char8* iid;
    };
    const Request requests[] = {
        {"unknown class", unknown.bytes, kIComponentIid.bytes},
        {"unknown interface", classId, unknown.bytes},
        {"null class", nullptr, kIComponentIid.bytes},
        {"null interface", classId, nullptr},
    };
    for (const Request& r : requests) {
        SCOPED_TRACE(r.name);
        void* object = kGarbage;
        EXPECT_NE(factory.createInstance(r.cid, r.iid, &object), kResultOk);
        EXPECT_EQ(object, nullptr);
    }
    EXPECT_NE(factory.createInstance(classId, kIComponentIid.bytes, nullptr), kResultOk);
    EXPECT_NE(factory.getFactoryInfo(nullptr), kResultOk);
    EXPECT_NE(factory.getClassInfo(0, nullptr), kResultOk);
    PClassInfo info{};
    EXPECT_NE(factory.getClassInfo(-1, &info), kResultOk);
    EXPECT_NE(factory.getClassInfo(1, &info), kResultOk);
    // Any interface of the class may be asked for first.
    void* object = nullptr;
    ASSERT_EQ(factory.createInstance(classId, kIAudioProcessorIid.bytes, &object), kResultOk);
    static_cast<IAudioProcessor*>(object)->release();
}

// A host that offers nothing, or no context at all, still gets a working
// instance; pointers a host might leave null are refused, never followed.
TEST(Vst3Interfaces, NullPointersAreRefused) {
    std::string error;
    auto bare = Instance::create(vst3test::module(), error, nullptr);
    ASSERT_NE(bare, nullptr) << error;
    EXPECT_EQ(bare->start(), "");

    auto instance = vst3test::create();
    ASSERT_NE(instance, nullptr);
    IAudioProcessor& processor = *instance->processor();
    IEditController& controller = *instance->controller();
    SpeakerArrangement stereo = kSpeakerArrStereo;
    EXPECT_NE(processor.setBusArrangements(nullptr, 1, nullptr, 1), kResultOk);
    EXPECT_NE(processor.setBusArrangements(&stereo, 1, nullptr, 1), kResultOk);
    ParamValue value = 0.25;
    EXPECT_NE(controller.getParamValueByString(0, nullptr, value), kResultOk);
    EXPECT_EQ(value, 0.25);
    EXPECT_NE(controller.getParamStringByValue(0, 0.5, nullptr), kResultOk);
    EXPECT_EQ(controller.setComponentHandler(nullptr), kResultOk);
    EXPECT_EQ(controller.createView("editor"), nullptr);
    EXPECT_EQ(controller.createView(nullptr), nullptr);
    EXPECT_NE(instance->units()->getProgramName(1, 0, nullptr), kResultOk);
    EXPECT_NE(instance->units()->getProgramInfo(1, 0, nullptr, nullptr), kResultOk);
    EXPECT_EQ(instance->component()->getControllerClassId(nullptr), kResultFalse);
}

// What comes out of one block with the record as given, after switching on
// with the usual setup.
struct BlockCase {
    const char* name;
    std::function<void(ProcessData&)> spoil;
    bool silence;  // else the input's echo settings at work: finite, not silence
};

TEST(Vst3Process, SpoiltBlockRecordsAreSurvived) {
    constexpr int32 kFrames = 256;
    const Stereo in = echotest::noise(kFrames, 0.5f, 3);
    static AudioBusBuffers noBuses[1] = {};
    const BlockCase cases[] = {
        {"whole", [](ProcessData&) {}, false},
        {"no inputs", [](ProcessData& d) { d.inputs = nullptr; }, false},
        {"no input buses", [](ProcessData& d) { d.numInputs = 0; }, false},
        {"input channels null", [](ProcessData& d) { d.inputs[0].channelBuffers32 = nullptr; }, false},
        {"one input channel", [](ProcessData& d) { d.inputs[0].numChannels = 1; }, false},
        {"no outputs", [](ProcessData& d) { d.outputs = nullptr; }, true},
        {"no output buses", [](ProcessData& d) { d.numOutputs = 0; }, true},
        {"output channels null", [](ProcessData& d) { d.outputs[0].channelBuffers32 = nullptr; }, true},
        {"empty bus record", [](ProcessData& d) { d.outputs = noBuses; }, true},
        {"no parameter changes", [](ProcessData& d) { d.inputParameterChanges = nullptr; }, false},
        {"no context", [](ProcessData& d) { d.processContext = nullptr; }, false},
        {"negative frames", [](ProcessData& d) { d.numSamples = -5; }, true},
        {"64-bit samples", [](ProcessData& d) { d.symbolicSampleSize = kSample64; }, true},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto instance = vst3test::create();
        ASSERT_NE(instance, nullptr);
        ASSERT_EQ(instance->start(HostSetup{48000.0, kFrames}), "");
        Stereo out(kFrames);
        std::fill(out.left.begin(), out.left.end(), 0.0f);
        float* inputs[2] = {const_cast<float*>(in.left.data()), const_cast<float*>(in.right.data())};
        float* outputs[2] = {out.left.data(), out.right.data()};
        ProcessData data = instance->blockData(inputs, outputs, kFrames);
        c.spoil(data);
        instance->process(data);
        bool silent = true;
        for (size_t i = 0; i < out.frames(); ++i) {
            ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i])) << i;
            silent = silent && out.left[i] == 0.0f && out.right[i] == 0.0f;
        }
        if (c.silence) {
            EXPECT_TRUE(silent);
        }
        // The next whole block works.
        instance->process(inputs, outputs, kFrames);
        EXPECT_TRUE(std::isfinite(out.left[0]));
    }
}

// Before setupProcessing, before setActive, after setActive(false): a block
// is survived and gives silence or sound, never garbage; switching on
// afterwards gives what the VST 2 edition gives.
TEST(Vst3Process, BlocksOutOfOrderAreSurvived) {
    constexpr int32 kFrames = 256;
    const Stereo in = echotest::phrase(48000, 48000.0, 0.7f);
    const Settings settings = golden::quick();
    auto instance = vst3test::create();
    ASSERT_NE(instance, nullptr);
    Stereo out(in.frames());
    float* inputs[2] = {const_cast<float*>(in.left.data()), const_cast<float*>(in.right.data())};
    float* outputs[2] = {out.left.data(), out.right.data()};
    instance->process(inputs, outputs, kFrames);  // nothing set up
    SpeakerArrangement stereo = kSpeakerArrStereo;
    ASSERT_EQ(instance->processor()->setBusArrangements(&stereo, 1, &stereo, 1), kResultOk);
    ProcessSetup setup{kRealtime, kSample32, kFrames, 48000.0};
    ASSERT_EQ(instance->processor()->setupProcessing(setup), kResultOk);
    instance->process(inputs, outputs, kFrames);  // set up, not switched on
    for (int32 i = 0; i < kFrames; ++i) EXPECT_EQ(out.left[static_cast<size_t>(i)], 0.0f) << i;
    ASSERT_EQ(instance->setActive(true), kResultOk);
    ASSERT_EQ(instance->setActive(false), kResultOk);
    instance->process(inputs, outputs, kFrames);  // switched off again
    for (int32 i = 0; i < kFrames; ++i) EXPECT_EQ(out.left[static_cast<size_t>(i)], 0.0f) << i;

    ASSERT_EQ(instance->loadState(echotest::Echo(48000.0, settings).host().getChunk()), kResultOk);
    ASSERT_EQ(instance->setActive(true), kResultOk);
    ASSERT_EQ(instance->setProcessing(true), kResultOk);
    Stereo vst3Out(in.frames());
    echotest::Echo vst2(48000.0, settings, kFrames);
    const Stereo vst2Out = vst2.render(in, kFrames);
    for (size_t at = 0; at < in.frames(); at += kFrames) {
        float* i2[2] = {const_cast<float*>(&in.left[at]), const_cast<float*>(&in.right[at])};
        float* o2[2] = {&vst3Out.left[at], &vst3Out.right[at]};
        instance->process(i2, o2, static_cast<int32>(std::min<size_t>(kFrames, in.frames() - at)));
    }
    EXPECT_TRUE(vst3Out == vst2Out);
}

// A block of no frames touches no sample but hands its changes over, as
// hosts use it; a block far beyond the announced size renders as the VST 2
// edition renders the same block.
TEST(Vst3Process, ZeroFrameAndVeryLargeBlocks) {
    const Settings settings = golden::quick();
    vst3test::Echo vst3(48000.0, settings, 0.0, 256);
    ASSERT_TRUE(vst3);
    Stereo marked(16);
    std::fill(marked.left.begin(), marked.left.end(), 7.0f);
    std::fill(marked.right.begin(), marked.right.end(), 7.0f);
    Stereo out = marked;
    vst3.set(echotest::kMix, 0.0f);
    vst3.set(echotest::kVolume, -24.0f);
    vst3.render(marked, out, 0, 0);
    EXPECT_TRUE(out == marked);

    echotest::Echo vst2(48000.0, settings, 256);
    vst2.set(echotest::kMix, 0.0f);
    vst2.set(echotest::kVolume, -24.0f);
    const Stereo in = echotest::phrase(48000, 48000.0, 0.7f);
    EXPECT_TRUE(vst3.render(in, 16384) == vst2.render(in, 16384));
}

// Values outside 0 to 1 and not-a-number, from a queue and from the
// controller: what the VST 2 edition makes of the same value sent to
// setParameter, and the controller never shows a value outside 0 to 1.
TEST(Vst3Process, ValuesOutsideTheRangeAndNotANumber) {
    const Settings settings = golden::quick();
    const Stereo in = echotest::phrase(9600, 48000.0, 0.7f);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (int32 index = 0; index < echotest::kParameterCount; ++index) {
        for (double value : {-1.0, 2.0, 1e300, -inf, inf, nan, -0.0, 1.0000001}) {
            SCOPED_TRACE(std::string(published::kParameters[index].name) + " " + std::to_string(value));
            vst3test::Echo vst3(48000.0, settings, 0.0, 256);
            ASSERT_TRUE(vst3);
            echotest::Echo vst2(48000.0, settings, 256);
            Stereo vst3Out(in.frames());
            Stereo vst2Out(in.frames());
            vst3.render(in, vst3Out, 0, 256);
            vst2.render(in, vst2Out, 0, 256, 256);
            vst3.setNormalised(index, value);
            vst2.host().setParameter(index, static_cast<float>(value));
            for (size_t at = 256; at < in.frames(); at += 256) {
                vst3.render(in, vst3Out, at, std::min(in.frames(), at + 256));
                vst2.render(in, vst2Out, at, std::min(in.frames(), at + 256), 256);
            }
            EXPECT_TRUE(vst3Out == vst2Out);

            IEditController& controller = *vst3.host().controller();
            const ParamID id = published::kVst3ParameterIds[index];
            controller.setParamNormalized(id, value);
            const ParamValue now = controller.getParamNormalized(id);
            EXPECT_TRUE(now >= 0.0 && now <= 1.0) << now;
            // A text for any number (not a number may be refused).
            String128 text = {};
            const tresult shown = controller.getParamStringByValue(id, value, text);
            if (!std::isnan(value)) {
                EXPECT_EQ(shown, kResultOk);
            }
        }
    }
}

}  // namespace
