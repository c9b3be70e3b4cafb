// What a VST 3 host reads of Tovi Kelst before any audio runs: the factory's
// class, the buses and the arrangements it takes, the parameters with their
// ids, texts and defaults, and the program list. Held against the published
// identity, and the texts against the VST 2 edition's for the same values.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "echo_rig.h"
#include "published_identity.h"
#include "vst3_render_rig.h"

namespace {

using namespace vst3host;

std::string text(const char8* field, size_t capacity) { return std::string(field, strnlen(field, capacity)); }

TEST(Vst3Identity, TheFactoryOffersOneClassUnderItsFixedId) {
    IPluginFactory& factory = *vst3test::module().factory();
    PFactoryInfo info{};
    ASSERT_EQ(factory.getFactoryInfo(&info), kResultOk);
    EXPECT_EQ(text(info.vendor, sizeof info.vendor), published::kVendor);
    ASSERT_EQ(factory.countClasses(), 1);
    PClassInfo first{};
    ASSERT_EQ(factory.getClassInfo(0, &first), kResultOk);
    EXPECT_EQ(std::memcmp(first.cid, published::kVst3ClassId, 16), 0);
    EXPECT_EQ(first.cardinality, PClassInfo::kManyInstances);
    EXPECT_EQ(text(first.category, sizeof first.category), published::kVst3Category);
    EXPECT_EQ(text(first.name, sizeof first.name), published::kName);

    Ptr<IPluginFactory2> factory2 = query<IPluginFactory2>(&factory, kIPluginFactory2Iid);
    ASSERT_TRUE(factory2);
    PClassInfo2 second{};
    ASSERT_EQ(factory2->getClassInfo2(0, &second), kResultOk);
    EXPECT_EQ(std::memcmp(second.cid, published::kVst3ClassId, 16), 0);
    EXPECT_EQ(text(second.name, sizeof second.name), published::kName);
    EXPECT_EQ(text(second.vendor, sizeof second.vendor), published::kVendor);
    EXPECT_EQ(text(second.version, sizeof second.version), published::kVst3Version);
    EXPECT_EQ(text(second.subCategories, sizeof second.subCategories), published::kVst3SubCategories);
    EXPECT_EQ(text(second.category, sizeof second.category), published::kVst3Category);

    Ptr<IPluginFactory3> factory3 = query<IPluginFactory3>(&factory, kIPluginFactory3Iid);
    if (factory3) {
        PClassInfoW wide{};
        ASSERT_EQ(factory3->getClassInfoUnicode(0, &wide), kResultOk);
        EXPECT_EQ(utf8(wide.name, 64), published::kName);
        EXPECT_EQ(utf8(wide.vendor, 64), published::kVendor);
        EXPECT_EQ(utf8(wide.version, 64), published::kVst3Version);
        EXPECT_EQ(text(wide.subCategories, sizeof wide.subCategories), published::kVst3SubCategories);
    }
}

// One stereo bus each way and no event buses; only stereo to stereo is
// taken, and a refused arrangement leaves stereo in place.
TEST(Vst3Identity, StereoInStereoOutAndNothingElse) {
    auto instance = vst3test::create();
    ASSERT_NE(instance, nullptr);
    IComponent& component = *instance->component();
    IAudioProcessor& processor = *instance->processor();
    EXPECT_EQ(component.getBusCount(kAudio, kInput), 1);
    EXPECT_EQ(component.getBusCount(kAudio, kOutput), 1);
    EXPECT_EQ(component.getBusCount(kEvent, kInput), 0);
    EXPECT_EQ(component.getBusCount(kEvent, kOutput), 0);
    for (BusDirection direction : {kInput, kOutput}) {
        BusInfo bus{};
        ASSERT_EQ(component.getBusInfo(kAudio, direction, 0, bus), kResultOk);
        EXPECT_EQ(bus.channelCount, published::kInputs);
        EXPECT_EQ(bus.busType, kMain);
        EXPECT_NE(bus.flags & BusInfo::kDefaultActive, 0u);
        BusInfo none{};
        EXPECT_NE(component.getBusInfo(kAudio, direction, 1, none), kResultOk);
        EXPECT_NE(component.getBusInfo(kEvent, direction, 0, none), kResultOk);
    }

    const SpeakerArrangement stereo = kSpeakerArrStereo;
    const SpeakerArrangement mono = kSpeakerArrMono;
    const SpeakerArrangement surround = 0x3F;  // 5.1
    struct Arrangement {
        const char* name;
        std::vector<SpeakerArrangement> inputs;
        std::vector<SpeakerArrangement> outputs;
        bool taken;
    };
    const Arrangement arrangements[] = {
        {"stereo", {stereo}, {stereo}, true},
        {"mono", {mono}, {mono}, false},
        {"mono in", {mono}, {stereo}, false},
        {"mono out", {stereo}, {mono}, false},
        {"5.1", {surround}, {surround}, false},
        {"no channels", {kSpeakerArrEmpty}, {kSpeakerArrEmpty}, false},
        {"no buses", {}, {}, false},
        {"two buses", {stereo, stereo}, {stereo, stereo}, false},
        {"only an input", {stereo}, {}, false},
    };
    for (const Arrangement& a : arrangements) {
        SCOPED_TRACE(a.name);
        std::vector<SpeakerArrangement> in = a.inputs;
        std::vector<SpeakerArrangement> out = a.outputs;
        const tresult result = processor.setBusArrangements(in.data(), static_cast<int32>(in.size()),
                                                            out.data(), static_cast<int32>(out.size()));
        EXPECT_EQ(result == kResultOk, a.taken);
        for (BusDirection direction : {kInput, kOutput}) {
            SpeakerArrangement now = 0;
            ASSERT_EQ(processor.getBusArrangement(direction, 0, now), kResultOk);
            EXPECT_EQ(now, stereo);
        }
    }
    SpeakerArrangement none = 0;
    EXPECT_NE(processor.getBusArrangement(kOutput, 1, none), kResultOk);
    EXPECT_EQ(processor.getLatencySamples(), 0u);
    EXPECT_EQ(processor.canProcessSampleSize(kSample32), kResultOk);
    EXPECT_NE(processor.canProcessSampleSize(kSample64), kResultOk);
}

ParameterInfo infoOf(IEditController& controller, int32 index) {
    ParameterInfo info{};
    EXPECT_EQ(controller.getParameterInfo(index, info), kResultOk) << index;
    return info;
}

std::string display(IEditController& controller, ParamID id, ParamValue value) {
    String128 string = {};
    EXPECT_EQ(controller.getParamStringByValue(id, value, string), kResultOk) << id << " " << value;
    return utf8(string);
}

TEST(Vst3Parameters, EachShowsItsPublishedFace) {
    auto instance = vst3test::create();
    ASSERT_NE(instance, nullptr);
    IEditController& controller = *instance->controller();
    ASSERT_EQ(controller.getParameterCount(), published::kParameterCount + 2);
    for (int32 i = 0; i < published::kParameterCount; ++i) {
        SCOPED_TRACE(i);
        const published::ParameterFace& face = published::kParameters[i];
        const ParameterInfo info = infoOf(controller, i);
        const bool time = std::string(face.id) == "time";
        EXPECT_EQ(info.id, published::kVst3ParameterIds[i]);
        EXPECT_EQ(utf8(info.title), face.name);
        EXPECT_EQ(utf8(info.units), face.unit);
        EXPECT_EQ(info.stepCount, time ? published::kTimeLabelCount - 1 : 0);
        EXPECT_EQ(info.defaultNormalizedValue, static_cast<double>(face.defaultNormalised));
        EXPECT_EQ(info.flags, ParameterInfo::kCanAutomate | (time ? ParameterInfo::kIsList : 0));
        EXPECT_EQ(info.unitId, kRootUnitId);
        EXPECT_EQ(controller.getParamNormalized(info.id), static_cast<double>(face.defaultNormalised));
        EXPECT_EQ(display(controller, info.id, info.defaultNormalizedValue), face.defaultDisplay);
        // The framework's float mapping may land a rounding step off the plain default.
        EXPECT_NEAR(controller.normalizedParamToPlain(info.id, info.defaultNormalizedValue),
                    static_cast<double>(face.defaultPlain),
                    1e-6 * static_cast<double>(face.maximum - face.minimum));
        EXPECT_EQ(static_cast<float>(controller.plainParamToNormalized(info.id, face.defaultPlain)),
                  face.defaultNormalised);
    }
    for (int32 k = 0; k < published::kTimeLabelCount; ++k)
        EXPECT_EQ(display(controller, published::kVst3ParameterIds[1], k / 8.0), published::kTimeLabels[k]);

    const ParameterInfo program = infoOf(controller, published::kParameterCount);
    EXPECT_EQ(program.id, published::kVst3ProgramChangeId);
    EXPECT_EQ(program.stepCount, published::kProgramCount - 1);
    EXPECT_EQ(program.defaultNormalizedValue, 0.0);
    EXPECT_NE(program.flags & ParameterInfo::kIsProgramChange, 0);
    EXPECT_NE(program.flags & ParameterInfo::kIsList, 0);
    for (int32 k = 0; k < published::kProgramCount; ++k)
        EXPECT_EQ(display(controller, program.id, k / 4.0), published::kProgramNames[k]);

    const ParameterInfo bypass = infoOf(controller, published::kParameterCount + 1);
    EXPECT_EQ(bypass.id, published::kVst3BypassId);
    EXPECT_EQ(bypass.stepCount, 1);
    EXPECT_EQ(bypass.defaultNormalizedValue, 0.0);
    EXPECT_NE(bypass.flags & ParameterInfo::kIsBypass, 0);
    EXPECT_NE(bypass.flags & ParameterInfo::kCanAutomate, 0);

    ParameterInfo none{};
    EXPECT_NE(controller.getParameterInfo(-1, none), kResultOk);
    EXPECT_NE(controller.getParameterInfo(published::kParameterCount + 2, none), kResultOk);
}

// The texts are the framework's own: for the same normalised value the VST 3
// controller shows what the VST 2 plug-in shows, and takes a text to the
// value the VST 2 plug-in takes it to, refusing what it refuses.
TEST(Vst3Parameters, TextsAndTextToValueAreTheVst2Editions) {
    auto instance = vst3test::create();
    ASSERT_NE(instance, nullptr);
    IEditController& controller = *instance->controller();
    echotest::Echo vst2(48000.0, echotest::Settings());
    kzuhost::Instance& host = vst2.host();
    std::vector<float> values = {0.0f, 1.0f, 0.5f, 1.0f / 3.0f, 0.123456789f, 0.999999f, 1e-7f};
    for (int k = 0; k <= 64; ++k) values.push_back(static_cast<float>(k) / 64.0f);
    const std::vector<std::string> texts = {"0",   "-12.5", "6",   "110",  "55.5", "1/4D", "Slap", "1/2",
                                            "abc", "",      "1e9", "-1e9", "nan",  "inf",  " 12",  "12dB"};
    for (int32 i = 0; i < published::kParameterCount; ++i) {
        SCOPED_TRACE(published::kParameters[i].name);
        const ParamID id = published::kVst3ParameterIds[i];
        for (float value : values) {
            host.setParameter(i, value);
            EXPECT_EQ(display(controller, id, value), host.parameterDisplay(i)) << value;
        }
        for (const std::string& given : texts) {
            host.setParameter(i, 0.25f);
            const bool taken = host.setParameterText(i, given);
            ParamValue value = -1.0;
            std::vector<TChar> wide = utf16(given);
            const tresult result = controller.getParamValueByString(id, wide.data(), value);
            EXPECT_EQ(result == kResultOk, taken) << '"' << given << '"';
            if (taken && result == kResultOk) {
                EXPECT_EQ(static_cast<float>(value), host.getParameter(i)) << given;
            }
        }
    }
    ParamValue untouched = 0.5;
    std::vector<TChar> wide = utf16("1/4");
    EXPECT_NE(controller.getParamValueByString(999, wide.data(), untouched), kResultOk);
    EXPECT_EQ(untouched, 0.5);
}

TEST(Vst3Programs, TheRootUnitHoldsTheListOfFivePrograms) {
    auto instance = vst3test::create();
    ASSERT_NE(instance, nullptr);
    ASSERT_NE(instance->units(), nullptr);
    IUnitInfo& units = *instance->units();
    ASSERT_EQ(units.getUnitCount(), 1);
    UnitInfo root{};
    ASSERT_EQ(units.getUnitInfo(0, root), kResultOk);
    EXPECT_EQ(root.id, kRootUnitId);
    EXPECT_EQ(root.parentUnitId, kNoParentUnitId);
    ASSERT_EQ(units.getProgramListCount(), 1);
    ProgramListInfo list{};
    ASSERT_EQ(units.getProgramListInfo(0, list), kResultOk);
    EXPECT_EQ(root.programListId, list.id);
    EXPECT_EQ(list.programCount, published::kProgramCount);
    for (int32 k = 0; k < published::kProgramCount; ++k) {
        String128 name = {};
        ASSERT_EQ(units.getProgramName(list.id, k, name), kResultOk);
        EXPECT_EQ(utf8(name), published::kProgramNames[k]);
    }
    String128 name = {};
    EXPECT_NE(units.getProgramName(list.id, published::kProgramCount, name), kResultOk);
    EXPECT_NE(units.getProgramName(list.id, -1, name), kResultOk);
    EXPECT_NE(units.getProgramName(list.id + 1, 0, name), kResultOk);
    UnitInfo none{};
    EXPECT_NE(units.getUnitInfo(1, none), kResultOk);
    EXPECT_NE(units.getProgramListInfo(1, list), kResultOk);
}

// A program picked through the controller (a host's preset menu) sets the
// seven controls to its values at once, and the next block reports them to
// the host as the processor's own changes, once.
TEST(Vst3Programs, PickingAProgramSetsTheControlsAndReportsThem) {
    auto instance = vst3test::create();
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(instance->start(HostSetup{48000.0, 32}), "");
    IEditController& controller = *instance->controller();
    echotest::Stereo in(32);
    echotest::Stereo out(32);
    float* inputs[2] = {in.left.data(), in.right.data()};
    float* outputs[2] = {out.left.data(), out.right.data()};
    for (int32 program : {2, 4, 0, 3}) {
        SCOPED_TRACE(program);
        ASSERT_EQ(controller.setParamNormalized(published::kVst3ProgramChangeId, program / 4.0), kResultOk);
        EXPECT_EQ(controller.getParamNormalized(published::kVst3ProgramChangeId), program / 4.0);
        const echotest::Settings values = echotest::program(program);
        for (int32 i = 0; i < published::kParameterCount; ++i)
            EXPECT_EQ(controller.getParamNormalized(published::kVst3ParameterIds[i]),
                      static_cast<double>(echotest::normalised(i, values.plain(i))))
                << i;

        ASSERT_EQ(instance->process(inputs, outputs, 32), kResultOk);
        ParameterChanges& reported = instance->reported();
        ASSERT_EQ(reported.getParameterCount(), published::kParameterCount);
        for (int32 q = 0; q < reported.getParameterCount(); ++q) {
            IParamValueQueue& queue = *reported.getParameterData(q);
            const ParamID id = queue.getParameterId();
            ASSERT_LT(id, static_cast<ParamID>(published::kParameterCount));
            int32 offset = -1;
            ParamValue value = -1.0;
            ASSERT_EQ(queue.getPoint(queue.getPointCount() - 1, offset, value), kResultOk);
            EXPECT_EQ(value, controller.getParamNormalized(id)) << id;
        }
        ASSERT_EQ(instance->process(inputs, outputs, 32), kResultOk);
        EXPECT_EQ(instance->reported().getParameterCount(), 0);
    }
}

}  // namespace
