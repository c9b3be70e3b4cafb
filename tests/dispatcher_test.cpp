// The dispatcher through the real ABI: the effect's answers, the text limits,
// the properties records, text-to-value conversion, configuration opcodes,
// and what the host sees when a request cannot be served or fails.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "published_identity.h"
#include "recorder_fixture.h"
#include "sample_rate_limit.h"

namespace {

using kzuhost::Instance;
using kzuhost::Library;
using kzutest::Recorder;
using kzutest::RecorderSetup;
using kzutest::RecorderTest;
using kzutest::Step;

// A host buffer pre-filled with a marker, to see exactly which bytes were written.
struct Buffer {
    // No zero byte is among the 256 marker bytes, so a text reads back properly only when the
    // effect terminates it itself. The size also leaves room beyond the 32 bytes a parameter name
    // may take here, so a text cut too late would show up in the length rather than run out of the
    // buffer.
    Buffer() { std::memset(bytes, 'x', sizeof bytes); }
    char* data() { return bytes; }
    size_t written() const {  // length of the text plus its zero byte; 0 when untouched
        // This check has to come before strlen, which would run off the end of a buffer that holds
        // only markers.
        if (untouched()) return 0;
        return std::strlen(bytes) + 1;
    }
    bool untouched() const {
        for (char c : bytes)
            if (c != 'x') return false;
        return true;
    }
    // Bounded by the buffer size, so it can also be called on an untouched buffer and then gives
    // 256 markers.
    std::string text() const { return std::string(bytes, strnlen(bytes, sizeof bytes)); }
    char bytes[256];
};

// Runs against the built plug-in named by TOVIKELST_PLUGIN. The library is opened once for the
// whole suite, while each test gets an instance of its own, so parameter, program and chunk
// changes made by one test cannot reach the next.
class ToviKelstDispatcher : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        library = Library::open(TOVIKELST_PLUGIN, error);
        ASSERT_NE(library, nullptr) << error;
    }
    // By now TearDown has destroyed the last test's instance. The order matters, because an
    // instance runs code that lives in the library.
    static void TearDownTestSuite() { library.reset(); }
    void SetUp() override {
        std::string error;
        instance = Instance::create(*library, error);
        ASSERT_NE(instance, nullptr) << error;
    }
    void TearDown() override { instance.reset(); }

    static inline std::unique_ptr<Library> library;
    std::unique_ptr<Instance> instance;
};

TEST_F(ToviKelstDispatcher, AnswersItsIdentityAndCapabilities) {
    Instance& p = *instance;
    EXPECT_EQ(p.effectName(), published::kName);
    EXPECT_EQ(p.productString(), published::kName);
    EXPECT_EQ(p.vendorString(), published::kVendor);
    // The same name once more through the raw opcode, to see the answer of 1 and the terminating
    // zero, which written() counts.
    Buffer name;
    EXPECT_EQ(p.dispatch(effGetEffectName, 0, 0, name.data()), 1);
    EXPECT_EQ(name.written(), std::strlen(published::kName) + 1);

    // Each row is sent with index 0 and no buffer. For effSetProcessPrecision, value 0 asks for
    // 32-bit samples and is accepted with 1, while value 1 asks for 64-bit samples and is refused
    // with 0.
    const struct {
        int32_t opcode;
        VstIntPtr value;
        VstIntPtr answer;
    } answers[] = {
        {effGetPlugCategory, 0, 1},
        {effGetVendorVersion, 0, published::kVersion},
        {effGetTailSize, 0, 0},
        {effGetNumMidiInputChannels, 0, 0},
        {effGetNumMidiOutputChannels, 0, 0},
        {effGetVstVersion, 0, 2400},
        {effSetProcessPrecision, 0, 1},
        {effSetProcessPrecision, 1, 0},
        {effGetProgram, 0, 0},
    };
    for (const auto& a : answers)
        EXPECT_EQ(p.dispatch(a.opcode, 0, a.value), a.answer) << a.opcode << " " << a.value;

    // In VST 2 an answer of 1 means yes, -1 means no and 0 means the question is not known.
    // "bypass" is a known question answered no, while "Bypass" is unknown, so the comparison is
    // case-sensitive.
    const struct {
        const char* capability;
        VstIntPtr answer;
    } capabilities[] = {
        {"receiveVstEvents", -1},  {"receiveVstMidiEvent", -1},
        {"sendVstEvents", -1},     {"sendVstMidiEvent", -1},
        {"receiveVstTimeInfo", 1}, {"bypass", -1},
        {"offline", -1},           {"Bypass", 0},
        {"midiProgramNames", 0},   {"", 0},
    };
    for (const auto& c : capabilities) EXPECT_EQ(p.canDo(c.capability), c.answer) << c.capability;
    // A missing string gets the same 0 as an unknown one.
    EXPECT_EQ(p.dispatch(effCanDo, 0, 0, nullptr), 0);
}

TEST_F(ToviKelstDispatcher, DescribesItsParameters) {
    for (int32_t i = 0; i < published::kParameterCount; ++i) {
        const published::ParameterFace& face = published::kParameters[i];
        EXPECT_EQ(instance->parameterName(i), face.name) << i;
        EXPECT_EQ(instance->parameterLabel(i), face.unit) << i;
        EXPECT_EQ(instance->parameterDisplay(i), face.defaultDisplay) << i;
        EXPECT_EQ(instance->dispatch(effCanBeAutomated, i), 1) << i;
    }
    // Time's plain value is the label index.
    for (int32_t k = 0; k < published::kTimeLabelCount; ++k) {
        // Spreads the labels evenly over 0..1. With a highest index of 8, label 2 goes in as 2/8 =
        // 0.25 and the last label as exactly 1.
        instance->setParameter(1, static_cast<float>(k) / static_cast<float>(published::kTimeLabelCount - 1));
        EXPECT_EQ(instance->parameterDisplay(1), published::kTimeLabels[k]) << k;
    }
    // An index the effect does not have must be answered with 0 and leave the host's buffer alone,
    // rather than be written as an empty text.
    for (int32_t bad : {-1, 7}) {
        EXPECT_EQ(instance->dispatch(effCanBeAutomated, bad), 0);
        for (int32_t opcode : {effGetParamName, effGetParamLabel, effGetParamDisplay}) {
            Buffer buffer;
            EXPECT_EQ(instance->dispatch(opcode, bad, 0, buffer.data()), 0);
            EXPECT_TRUE(buffer.untouched()) << opcode << " " << bad;
        }
    }
}

TEST_F(ToviKelstDispatcher, NamesItsPrograms) {
    for (int32_t i = 0; i < published::kProgramCount; ++i)
        EXPECT_EQ(instance->programNameIndexed(i), published::kProgramNames[i]);
    // A fresh instance stands on program 0 without having been told to.
    EXPECT_EQ(instance->programName(), published::kProgramNames[0]);
    for (int32_t bad : {-1, 5}) {
        Buffer buffer;
        EXPECT_EQ(instance->dispatch(effGetProgramNameIndexed, bad, 0, buffer.data()), 0);
        EXPECT_TRUE(buffer.untouched());
    }
    // With a valid index the answer is 1 even when there is no buffer to fill, so the answer
    // speaks for the index and not for a text having been written.
    EXPECT_EQ(instance->dispatch(effGetProgramNameIndexed, 2, 0, nullptr), 1);
    // effSetProgram takes the low 32 bits of value and always answers 0.
    EXPECT_EQ(instance->dispatch(effSetProgram, 0, 3), 0);
    EXPECT_EQ(instance->dispatch(effGetProgram), 3);
    EXPECT_EQ(instance->programName(), published::kProgramNames[3]);
    // Shows that the change loaded the program's values as well as its number: Time has moved to
    // the label of program 3.
    EXPECT_EQ(instance->parameterDisplay(1), "Slap");
    // Neither 9 nor -1 is a program here. As the answer is 0 for good and bad numbers alike, only
    // reading the program back shows that both were ignored and 3 is still current.
    EXPECT_EQ(instance->dispatch(effSetProgram, 0, 9), 0);
    EXPECT_EQ(instance->dispatch(effSetProgram, 0, static_cast<VstIntPtr>(-1)), 0);
    EXPECT_EQ(instance->dispatch(effGetProgram), 3);
}

TEST_F(ToviKelstDispatcher, FillsParameterAndPinProperties) {
    VstParameterProperties time;
    // The fill makes every zero expected below a zero the effect has written, not one that
    // happened to be in memory.
    std::memset(&time, 0x55, sizeof time);
    ASSERT_EQ(instance->dispatch(effGetParameterProperties, 1, 0, &time), 1);
    EXPECT_STREQ(time.label, "Time");
    EXPECT_STREQ(time.shortLabel, "Time");
    // 0x0A is 2 + 8, the VST flags for a valid integer range and a valid integer step. They tell
    // the host to read the minimum, maximum and step fields checked next.
    EXPECT_EQ(time.flags, 0x0A);
    EXPECT_EQ(time.minInteger, 0);
    EXPECT_EQ(time.maxInteger, 8);
    EXPECT_EQ(time.stepInteger, 1);
    EXPECT_EQ(time.largeStepInteger, 1);
    EXPECT_EQ(time.stepFloat, 0.0f);
    EXPECT_EQ(time.category, 0);

    VstParameterProperties volume;
    std::memset(&volume, 0x55, sizeof volume);
    ASSERT_EQ(instance->dispatch(effGetParameterProperties, 0, 0, &volume), 1);
    EXPECT_STREQ(volume.label, "Volume");
    EXPECT_STREQ(volume.shortLabel, "Volume");
    // Everything but the two labels is zero for a Continuous parameter.
    VstParameterProperties zeros;
    // The expected record starts as all zero bytes, and memset covers any padding too, since
    // memcmp compares that as well. Both label arrays are then copied whole from the answer, so
    // the comparison is about the remaining fields only; the label texts were checked above.
    std::memset(&zeros, 0, sizeof zeros);
    std::memcpy(zeros.label, volume.label, sizeof zeros.label);
    std::memcpy(zeros.shortLabel, volume.shortLabel, sizeof zeros.shortLabel);
    EXPECT_EQ(std::memcmp(&volume, &zeros, sizeof zeros), 0);

    VstParameterProperties untouched;
    std::memset(&untouched, 0x55, sizeof untouched);
    EXPECT_EQ(instance->dispatch(effGetParameterProperties, 7, 0, &untouched), 0);
    EXPECT_EQ(instance->dispatch(effGetParameterProperties, 0, 0, nullptr), 0);
    // The refused request left the first byte of the record at its fill value.
    EXPECT_EQ(reinterpret_cast<unsigned char*>(&untouched)[0], 0x55);

    // Flag 1 marks a pin as active and 2 as the first of a stereo pair, so the first pin of each
    // pair has 1 + 2 = 3 and its partner only 1.
    const struct {
        int32_t opcode, index;
        const char* label;
        const char* shortLabel;
        int32_t flags;
    } pins[] = {
        {effGetInputProperties, 0, "In 1", "In1", 3},
        {effGetInputProperties, 1, "In 2", "In2", 1},
        {effGetOutputProperties, 0, "Out 1", "Out1", 3},
        {effGetOutputProperties, 1, "Out 2", "Out2", 1},
    };
    for (const auto& pin : pins) {
        VstPinProperties properties;
        std::memset(&properties, 0x55, sizeof properties);
        ASSERT_EQ(instance->dispatch(pin.opcode, pin.index, 0, &properties), 1);
        EXPECT_STREQ(properties.label, pin.label);
        EXPECT_STREQ(properties.shortLabel, pin.shortLabel);
        EXPECT_EQ(properties.flags, pin.flags);
        EXPECT_EQ(properties.arrangementType, 0);
        for (char c : properties.future) EXPECT_EQ(c, 0);
    }
    for (int32_t opcode : {effGetInputProperties, effGetOutputProperties}) {
        VstPinProperties properties;
        std::memset(&properties, 0x55, sizeof properties);
        EXPECT_EQ(instance->dispatch(opcode, 2, 0, &properties), 0);
        EXPECT_EQ(instance->dispatch(opcode, -1, 0, &properties), 0);
        EXPECT_EQ(instance->dispatch(opcode, 0, 0, nullptr), 0);
        // Four fill bytes of 0x55 read as one int32, so the refused calls did not touch the flags.
        EXPECT_EQ(properties.flags, 0x55555555);
    }
}

TEST_F(ToviKelstDispatcher, TurnsTextsIntoValues) {
    struct Case {
        int32_t index;
        const char* text;
        VstIntPtr answer;
        const char* display;  // afterwards
    };
    // The rows run in order on one instance and depend on each other: a refused text must leave
    // the value of the last accepted one. " 1/4" is refused, for example, and the display still
    // shows the 1/8D set two rows earlier. When adding or moving a row, adjust the displays of the
    // refused rows after it.
    const Case cases[] = {
        {1, "1/4", 1, "1/4"},       {1, "1/8D", 1, "1/8D"},    {1, "1/8d", 0, "1/8D"},  // case-sensitive
        {1, " 1/4", 0, "1/8D"},                                                         // no trimming
        {1, "1/4 ", 0, "1/8D"},     {1, "4", 0, "1/8D"},  // no number fallback for a Choice
        {1, "", 0, "1/8D"},         {0, "-3.5 dB", 1, "-3.5"}, {0, "dB -3", 0, "-3.5"},
        {0, "100", 1, "6.0"},  // clamped into -24..6
        {0, "-1e300", 1, "-24.0"},  {0, "inf", 1, "6.0"},      {0, "-infinity", 1, "-24.0"},
        {0, "nan", 0, "-24.0"},                             // no cell may hold a NaN
        {0, "-NaN(1)", 0, "-24.0"}, {2, "  70%", 1, "70"},  // strtod skips leading blanks
        {2, "0x20", 1, "32"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(instance->setParameterText(c.index, c.text), c.answer != 0) << c.text;
        EXPECT_EQ(instance->parameterDisplay(c.index), c.display) << c.text;
        EXPECT_FALSE(std::isnan(instance->getParameter(c.index))) << c.text;
    }
    EXPECT_EQ(instance->dispatch(effString2Parameter, 0, 0, nullptr), 0);
    // dispatch takes a writable pointer, hence a string of its own instead of a literal. The text
    // itself would be a fine number, so the 0 comes from the index.
    std::string text = "1";
    EXPECT_EQ(instance->dispatch(effString2Parameter, -1, 0, &text[0]), 0);
    EXPECT_EQ(instance->dispatch(effString2Parameter, 7, 0, &text[0]), 0);
}

TEST_F(ToviKelstDispatcher, ServesNothingElse) {
    Buffer buffer;
    // Every opcode gets a value, a buffer and a float it could work with, so one that was served
    // by mistake would have the means to answer or write something.
    for (int32_t opcode : {-1, 0, 4, 9, 13, 14, 15, 19, 42, 44, 50, 67, 68, 69, 71, 72, 80, 1000}) {
        EXPECT_EQ(instance->dispatch(opcode, 0, 1, buffer.data(), 1.0f), 0) << opcode;
        EXPECT_TRUE(buffer.untouched()) << opcode;
    }
    EXPECT_EQ(instance->programName(), published::kProgramNames[0]);  // effSetProgramName (4) changed nothing
}

TEST_F(ToviKelstDispatcher, HandsItsChunkOutAndTakesItBack) {
    EXPECT_EQ(instance->dispatch(effGetChunk, 0, 0, nullptr), 0);
    // The effect stores the address of its own bytes in data and answers with their count, so what
    // is passed is the address of the pointer.
    void* data = nullptr;
    const VstIntPtr size = instance->dispatch(effGetChunk, 0, 0, &data);
    ASSERT_EQ(size, 104);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::memcmp(data, "KZUP", 4), 0);
    // A copy of the bytes, so that the restore below does not depend on how long the effect keeps
    // its own.
    std::vector<uint8_t> chunk(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    // Moves the parameter away from the saved value first. Without this step the 0.4 read after
    // effSetChunk would prove nothing, as it was there already.
    instance->setParameter(3, 0.9f);
    EXPECT_EQ(instance->dispatch(effSetChunk, 0, size, chunk.data()), 1);
    EXPECT_FLOAT_EQ(instance->getParameter(3), 0.4f);
    EXPECT_EQ(instance->dispatch(effSetChunk, 0, size, nullptr), 0);
    instance->setParameter(3, 0.9f);
    // A negative count is refused before anything is read.
    EXPECT_EQ(instance->dispatch(effSetChunk, 0, -1, chunk.data()), 0);
    EXPECT_FLOAT_EQ(instance->getParameter(3), 0.9f);
}

// Goes through the same ABI, but to the recording effect. Its state, its logged steps and its
// failures are within reach through recorder(), so these tests can check what a request did inside
// as well as what it answered.
class Dispatcher : public RecorderTest {};

TEST_F(Dispatcher, CutsTextsToTheirLimits) {
    auto instance = create();
    ASSERT_NE(instance, nullptr);
    instance->setProgram(1);  // the 30-character name
    Buffer current;
    // This opcode answers 0 even though it fills the buffer, unlike effGetProgramNameIndexed,
    // which answers 1 for the same text. Both cut at 24 characters, which makes 25 bytes with the
    // zero.
    EXPECT_EQ(instance->dispatch(effGetProgramName, 0, 0, current.data()), 0);
    EXPECT_EQ(current.text(), std::string(kzutest::kLongProgramName, 24));
    EXPECT_EQ(current.written(), 25u);
    Buffer indexed;
    EXPECT_EQ(instance->dispatch(effGetProgramNameIndexed, 1, 0, indexed.data()), 1);
    EXPECT_EQ(indexed.text(), std::string(kzutest::kLongProgramName, 24));
    EXPECT_EQ(indexed.written(), 25u);

    Buffer name;
    EXPECT_EQ(instance->dispatch(effGetParamName, kzutest::kLongName, 0, name.data()), 0);
    EXPECT_EQ(name.text(), std::string(kzutest::kLongParameterName, 31));
    EXPECT_EQ(name.written(), 32u);
    VstParameterProperties properties;
    std::memset(&properties, 0x55, sizeof properties);
    ASSERT_EQ(instance->dispatch(effGetParameterProperties, kzutest::kLongName, 0, &properties), 1);
    // The properties record takes the name whole, where effGetParamName cut it to 31 characters.
    // Its short label keeps 7 characters and a zero.
    EXPECT_STREQ(properties.label, kzutest::kLongParameterName);
    EXPECT_STREQ(properties.shortLabel, std::string(kzutest::kLongParameterName, 7).c_str());
    // This parameter is declared as not open to automation, so a valid index can also be answered
    // with 0.
    EXPECT_EQ(instance->dispatch(effCanBeAutomated, kzutest::kLongName), 0);
}

// An effect without presets still presents exactly one program to the host: index 0 has a name and
// index 1 is already out of range.
TEST_F(Dispatcher, NamesTheOneProgramOfAnEffectWithoutPresets) {
    RecorderSetup setup;
    setup.withPresets = false;
    auto instance = create(setup);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->programName(), "Default");
    Buffer first;
    EXPECT_EQ(instance->dispatch(effGetProgramNameIndexed, 0, 0, first.data()), 1);
    EXPECT_EQ(first.text(), "Default");
    Buffer second;
    EXPECT_EQ(instance->dispatch(effGetProgramNameIndexed, 1, 0, second.data()), 0);
    EXPECT_TRUE(second.untouched());
}

TEST_F(Dispatcher, AProgramOutOfRangeHasAnEmptyName) {
    auto instance = create();
    ASSERT_NE(instance, nullptr);
    // Set directly in the effect, because a program change from the host ignores numbers out of
    // range.
    recorder(*instance).currentProgram = 2;  // only an effect could get here
    Buffer buffer;
    EXPECT_EQ(instance->dispatch(effGetProgramName, 0, 0, buffer.data()), 0);
    // One byte written means a lone zero: the host gets a proper empty string instead of whatever
    // its buffer held. The program number itself is reported as it stands, not clamped.
    EXPECT_EQ(buffer.written(), 1u);
    EXPECT_EQ(instance->dispatch(effGetProgram), 2);
}

// Channel counts and MIDI capabilities follow from the setup the effect is created with, so each
// row needs a new instance. A synth receives MIDI without asking for it: its row has 16 input
// channels and answers 1 to the receive questions, although midiInput is not set.
TEST_F(Dispatcher, FollowsTheEffectsBusAndMidiSetup) {
    struct Case {
        const char* what;
        RecorderSetup setup;
        VstIntPtr category, midiIn, midiOut, receive, send;
    };
    RecorderSetup synth;
    synth.isSynth = true;
    RecorderSetup midiIn;
    midiIn.midiInput = true;
    RecorderSetup midiOut;
    midiOut.midiOutput = true;
    const Case cases[] = {
        {"effect", RecorderSetup(), 1, 0, 0, -1, -1},
        {"synth", synth, 2, 16, 0, 1, -1},
        {"MIDI in", midiIn, 1, 16, 0, 1, -1},
        {"MIDI out", midiOut, 1, 0, 16, -1, 1},
    };
    for (const Case& c : cases) {
        auto instance = create(c.setup);
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(instance->dispatch(effGetPlugCategory), c.category) << c.what;
        EXPECT_EQ(instance->dispatch(effGetNumMidiInputChannels), c.midiIn) << c.what;
        EXPECT_EQ(instance->dispatch(effGetNumMidiOutputChannels), c.midiOut) << c.what;
        EXPECT_EQ(instance->canDo("receiveVstEvents"), c.receive) << c.what;
        EXPECT_EQ(instance->canDo("receiveVstMidiEvent"), c.receive) << c.what;
        EXPECT_EQ(instance->canDo("sendVstEvents"), c.send) << c.what;
        EXPECT_EQ(instance->canDo("sendVstMidiEvent"), c.send) << c.what;
        EXPECT_EQ(instance->dispatch(effGetVendorVersion), 7) << c.what;
        EXPECT_EQ(instance->dispatch(effGetTailSize), -3) << c.what;  // sign-extended
    }
}

TEST_F(Dispatcher, NumbersPinsAndPairsThemFromTheFirst) {
    RecorderSetup setup;
    setup.numInputs = 3;
    setup.numOutputs = 1;
    auto instance = create(setup);
    ASSERT_NE(instance, nullptr);
    // Three inputs make one pair and a single pin: In 1 has the stereo flag, In 2 is its partner
    // and In 3 stands alone. The only output has no partner either, so it gets 1 and not 3.
    const struct {
        int32_t opcode, index;
        const char* label;
        int32_t flags;
    } pins[] = {
        {effGetInputProperties, 0, "In 1", 3},
        {effGetInputProperties, 1, "In 2", 1},
        {effGetInputProperties, 2, "In 3", 1},  // an odd pin out has no partner
        {effGetOutputProperties, 0, "Out 1", 1},
    };
    for (const auto& pin : pins) {
        VstPinProperties properties;
        ASSERT_EQ(instance->dispatch(pin.opcode, pin.index, 0, &properties), 1);
        EXPECT_STREQ(properties.label, pin.label);
        EXPECT_EQ(properties.flags, pin.flags) << pin.label;
    }
    // Index 3 of three inputs and index 1 of one output are the first ones past the end.
    VstPinProperties properties;
    EXPECT_EQ(instance->dispatch(effGetInputProperties, 3, 0, &properties), 0);
    EXPECT_EQ(instance->dispatch(effGetOutputProperties, 1, 0, &properties), 0);
}

TEST_F(Dispatcher, DescribesEveryKindOfParameter) {
    auto instance = create();
    ASSERT_NE(instance, nullptr);
    // The last column holds for both the normal and the large step. Only parameters with
    // whole-number values fill in the range: steps run from -3 to 12, and three choices give 0 to
    // 2. A switch has just its own flag, and a continuous parameter has zeros throughout.
    const struct {
        int32_t index, flags, minInteger, maxInteger, step;
    } cases[] = {
        {kzutest::kGain, 0, 0, 0, 0},
        {kzutest::kSteps, 0x0A, -3, 12, 1},
        {kzutest::kSwitch, 0x01, 0, 0, 0},
        {kzutest::kMode, 0x0A, 0, 2, 1},
        // Beyond int32 the limits saturate, the same on every processor.
        {kzutest::kWide, 0x0A, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), 1},
    };
    for (const auto& c : cases) {
        VstParameterProperties properties;
        std::memset(&properties, 0x55, sizeof properties);
        ASSERT_EQ(instance->dispatch(effGetParameterProperties, c.index, 0, &properties), 1);
        EXPECT_EQ(properties.flags, c.flags) << c.index;
        EXPECT_EQ(properties.minInteger, c.minInteger) << c.index;
        EXPECT_EQ(properties.maxInteger, c.maxInteger) << c.index;
        EXPECT_EQ(properties.stepInteger, c.step) << c.index;
        EXPECT_EQ(properties.largeStepInteger, c.step) << c.index;
    }
}

// A text is turned into a plain value, fitted to the parameter's kind and then announced to the
// effect, which is where the recorder picks it up. "99" is clamped to the top of -3..12, "0.7"
// rounds to a switch that is on, and "Gamma" becomes its index 2.
TEST_F(Dispatcher, TextsSetPlainValuesOfEveryKind) {
    auto instance = create();
    ASSERT_NE(instance, nullptr);
    Recorder& r = recorder(*instance);
    const struct {
        int32_t index;
        const char* text;
        float plain;
    } cases[] = {
        {kzutest::kSteps, "4.4", 4.0f},  // stepped to the nearest whole number
        {kzutest::kSteps, "99", 12.0f},  {kzutest::kSwitch, "0.7", 1.0f},
        {kzutest::kMode, "Gamma", 2.0f}, {kzutest::kMode, "Alpha", 0.0f},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(instance->setParameterText(c.index, c.text)) << c.text;
        EXPECT_EQ(r.lastChangedIndex, c.index) << c.text;
        EXPECT_EQ(r.lastChangedPlain, c.plain) << c.text;
    }
}

TEST_F(Dispatcher, ConfigurationAndSwitchingOnPrepareOnlyWhenNeeded) {
    auto instance = create();
    ASSERT_NE(instance, nullptr);
    Recorder& r = recorder(*instance);
    instance->setSampleRate(48000.0);
    instance->setBlockSize(256);
    instance->resume();
    instance->resume();   // switched on twice: only a reset
    instance->suspend();  // switching off does nothing
    // Setting the rate and the block size logged no step of its own. The first resume prepared
    // once with both values and then reset; the second found the effect prepared and only reset;
    // suspend added nothing.
    ASSERT_EQ(r.stepCount, 3);
    EXPECT_EQ(r.steps[0].step, Step::Prepare);
    EXPECT_EQ(r.steps[0].sampleRate, 48000.0);
    EXPECT_EQ(r.steps[0].frames, 256);
    EXPECT_EQ(r.steps[1].step, Step::Reset);
    EXPECT_EQ(r.steps[2].step, Step::Reset);

    r.clearSteps();
    instance->setBlockSize(0);  // stored as it is
    EXPECT_EQ(r.blockSize, 0);
    // A new block size makes the last preparation stale, but the work itself waits for the next
    // resume, which logs a Prepare with 0 frames and a Reset.
    EXPECT_FALSE(r.prepared);
    instance->resume();
    ASSERT_EQ(r.stepCount, 2);
    EXPECT_EQ(r.steps[0].frames, 0);
    // effSetBlockSize keeps the low 32 bits of value.
    instance->dispatch(effSetBlockSize, 0, static_cast<VstIntPtr>(0x7FFFFFFF));
    EXPECT_EQ(r.blockSize, 0x7FFFFFFF);
}

TEST_F(Dispatcher, RefusesSampleRatesTheEngineCannotHold) {
    auto instance = create();
    ASSERT_NE(instance, nullptr);
    Recorder& r = recorder(*instance);
    // Starts from a rate that is set and prepared, so the loop can show that a refused rate
    // neither replaces the old one nor costs a new preparation.
    instance->setSampleRate(96000.0);
    instance->resume();
    ASSERT_TRUE(r.prepared);
    const float inf = std::numeric_limits<float>::infinity();
    // The highest rate accepted, which a float carries exactly, and the next float above it.
    const float ceiling = static_cast<float>(kzu::kMaximumSampleRate);
    // The rate reaches the effect as a float. If the limit were not exact in that type, the
    // ceiling might land beside it, and the two cases around the boundary would no longer test the
    // boundary.
    ASSERT_EQ(static_cast<double>(ceiling), kzu::kMaximumSampleRate);
    const float refused[] = {0.0f,
                             -0.0f,
                             -44100.0f,
                             inf,
                             -inf,
                             std::numeric_limits<float>::quiet_NaN(),
                             std::nextafter(ceiling, inf),
                             1e30f};
    for (float rate : refused) {
        // Sent as a raw opcode, with the rate in the float argument. The answer is 0 here, so the
        // refusal is read from the unchanged state instead.
        EXPECT_EQ(instance->dispatch(effSetSampleRate, 0, 0, nullptr, rate), 0);
        EXPECT_EQ(r.sampleRate, 96000.0) << rate;
        EXPECT_TRUE(r.prepared) << rate;
    }
    instance->setSampleRate(ceiling);
    EXPECT_EQ(r.sampleRate, ceiling);
    // Being accepted, the new rate calls for a new preparation, which is why the flag drops here
    // and stayed up in the loop.
    EXPECT_FALSE(r.prepared);
    // Tiny but positive rates are the engine's to cope with.
    instance->setSampleRate(1e-30);
    // The double is narrowed to float on its way through the ABI, so the stored rate is 1e-30f
    // widened again, which is not the same number as the double 1e-30.
    EXPECT_EQ(r.sampleRate, static_cast<double>(1e-30f));
}

// Makes the effect throw at one point after another. No exception may leave the dispatcher: the
// host gets a 0, and the effect has to work again once the failure is switched off.
TEST_F(Dispatcher, AFailedRequestAnswersZeroAndWritesNothing) {
    auto instance = create();
    ASSERT_NE(instance, nullptr);
    Recorder& r = recorder(*instance);

    r.throwInFormat = true;
    Buffer display;
    EXPECT_EQ(instance->dispatch(effGetParamDisplay, kzutest::kGain, 0, display.data()), 0);
    EXPECT_TRUE(display.untouched());
    r.throwInFormat = false;
    EXPECT_EQ(instance->parameterDisplay(kzutest::kGain), "25.0");

    r.throwInSaveExtraState = true;
    // Starts out as a recognisable address, so a pointer written by the failed request would be
    // noticed.
    void* data = &r;
    EXPECT_EQ(instance->dispatch(effGetChunk, 0, 0, &data), 0);
    EXPECT_EQ(data, &r);  // no pointer handed out
    r.throwInSaveExtraState = false;

    // A notification that throws stops a change where it stands: the text's
    // value is in its cell; a program change has chosen the program and
    // written its first value, and has not asked for the reset.
    r.throwInParameterChanged = true;
    EXPECT_FALSE(instance->setParameterText(kzutest::kGain, "50"));
    EXPECT_EQ(instance->getParameter(kzutest::kGain), 0.5f);
    // Remembers a value that the program change would write after the first one, to show below
    // that it never got that far.
    const float stepsBefore = instance->getParameter(kzutest::kSteps);
    instance->dispatch(effSetProgram, 0, 1);
    r.throwInParameterChanged = false;
    // The interrupted change got as far as the program number and the gain, and no further.
    EXPECT_EQ(instance->dispatch(effGetProgram), 1);
    EXPECT_EQ(instance->getParameter(kzutest::kGain), 0.75f);  // 75 of 0..100
    EXPECT_EQ(instance->getParameter(kzutest::kSteps), stepsBefore);
    EXPECT_FALSE(r.resetPending.load());

    r.throwInPrepare = true;
    EXPECT_EQ(instance->dispatch(effMainsChanged, 0, 1), 0);
    EXPECT_FALSE(r.prepared);
    // A failed preparation must not be followed by a reset, and the effect stays unprepared so
    // that the next resume tries again.
    EXPECT_EQ(r.count(Step::Reset), 0);
    r.throwInPrepare = false;
    instance->resume();
    EXPECT_TRUE(r.prepared);
    // The failed attempt counts as well, since the recorder logged it before it threw; the second
    // is the retry by resume.
    EXPECT_EQ(r.count(Step::Prepare), 2);
}

}  // namespace
