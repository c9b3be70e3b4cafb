// Call sequences that real Linux hosts send, each through the built library:
// scans that never switch on, configuration before effOpen, switching on
// twice, switching from the audio thread, chunks and programs between
// blocks, unloading and reloading the library, two copies of it, block sizes
// that do not match what was announced, rate changes without a switch, and
// queries while the audio runs. This file opens the library itself (never
// through the shared rig), so that closing it really unloads it.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "echo_rig.h"
#include "heap_in_use.h"
#include "published_identity.h"
#include "slap_delay.h"

namespace {

using echotest::Settings;
using echotest::Stereo;

std::unique_ptr<kzuhost::Library> load(const std::string& path = TOVIKELST_PLUGIN) {
    std::string error;
    std::unique_ptr<kzuhost::Library> library = kzuhost::Library::open(path, error);
    EXPECT_TRUE(library) << error;
    return library;
}

std::unique_ptr<kzuhost::Instance> create(const kzuhost::Library& library) {
    std::string error;
    std::unique_ptr<kzuhost::Instance> instance = kzuhost::Instance::create(library, error);
    EXPECT_TRUE(instance) << error;
    return instance;
}

void set(kzuhost::Instance& instance, const Settings& settings) {
    for (int32_t index = 0; index < echotest::kParameterCount; ++index)
        instance.setParameter(index, echotest::normalised(index, settings.plain(index)));
}

// The usual start: rate, block size, settings, switch on.
std::unique_ptr<kzuhost::Instance> started(const kzuhost::Library& library, double rate,
                                           const Settings& settings, int32_t block = 512) {
    std::unique_ptr<kzuhost::Instance> instance = create(library);
    instance->setSampleRate(rate);
    instance->setBlockSize(block);
    set(*instance, settings);
    instance->resume();
    return instance;
}

using echotest::render;

using echotest::slapDelayHeard;
using echotest::slapTap;

const Stereo& music() {
    static const Stereo signal = echotest::phrase(48000, 48000.0, 0.6f, 11);
    return signal;
}

const Stereo& probe() {
    static const Stereo signal = echotest::noise(48000, 0.5f, 13);
    return signal;
}

// What a fresh instance at these settings, just switched on, makes of the probe.
Stereo freshProbe(const kzuhost::Library& library, const Settings& settings) {
    return render(*started(library, 48000.0, settings), probe(), 512);
}

TEST(HostSequences, AScanThatNeverSwitchesOnLeavesNothingBehind) {
    std::unique_ptr<kzuhost::Library> library = load();
    create(*library)->close();  // the loader's own first-use allocations
    const size_t before = kzutest::heapInUse();
    {
        std::unique_ptr<kzuhost::Instance> instance = create(*library);
        kzuhost::Instance& host = *instance;
        EXPECT_EQ(host.dispatch(effOpen), 0);
        EXPECT_EQ(host.effectName(), published::kName);
        EXPECT_EQ(host.vendorString(), published::kVendor);
        EXPECT_EQ(host.dispatch(effGetVendorVersion), published::kVersion);
        EXPECT_EQ(host.dispatch(effGetPlugCategory), kPlugCategEffect);
        for (int32_t index = 0; index < host.effect()->numParams; ++index) {
            EXPECT_FALSE(host.parameterName(index).empty());
            EXPECT_FALSE(host.parameterDisplay(index).empty());
        }
        for (int32_t program = 0; program < host.effect()->numPrograms; ++program)
            EXPECT_FALSE(host.programNameIndexed(program).empty());
        VstPinProperties pin;
        EXPECT_EQ(host.dispatch(effGetInputProperties, 0, 0, &pin), 1);
        EXPECT_EQ(host.canDo("receiveVstTimeInfo"), 1);
        EXPECT_EQ(host.dispatch(effMainsChanged, 0, 0), 0);  // off, never on
        host.close();
    }
    EXPECT_LE(kzutest::heapInUse(), before + 256);
}

TEST(HostSequences, RateAndBlockSizeSentBeforeEffOpenAreKept) {
    struct Case {
        double rate;  // 0: never sent
        size_t delay;
    };
    const Case cases[] = {{0.0, 3969}, {96000.0, 8640}, {22050.0, 1984}};
    std::unique_ptr<kzuhost::Library> library = load();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        std::unique_ptr<kzuhost::Instance> instance = create(*library);
        if (c.rate > 0.0) instance->setSampleRate(c.rate);
        instance->setBlockSize(32);
        instance->dispatch(effOpen);
        set(*instance, slapTap());
        instance->resume();
        EXPECT_EQ(slapDelayHeard(*instance), c.delay);
    }
}

TEST(HostSequences, EverySwitchOnStartsAfreshWhereverItComesFrom) {
    // Some hosts switch on twice without a switch-off; others switch off and
    // on from their audio thread between blocks.
    struct Case {
        const char* name;
        bool offFirst;
        bool onAudioThread;
    };
    const Case cases[] = {{"on twice", false, false}, {"off and on, audio thread", true, true}};
    std::unique_ptr<kzuhost::Library> library = load();
    const Settings settings = echotest::program(4);
    const Stereo expected = freshProbe(*library, settings);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<kzuhost::Instance> instance = started(*library, 48000.0, settings);
        Stereo heard;
        auto audio = [&]() {
            render(*instance, music(), 512);
            if (c.offFirst) instance->suspend();
            instance->resume();
            heard = render(*instance, probe(), 512);
        };
        if (c.onAudioThread)
            std::thread(audio).join();
        else
            audio();
        EXPECT_TRUE(heard == expected);
    }
}

TEST(HostSequences, ChunksAndProgramsBetweenBlocksTakeOverAtTheNextBlock) {
    std::unique_ptr<kzuhost::Library> library = load();
    Settings saved = echotest::program(2);
    saved.volume = -4.5f;
    saved.wobble = 15.0f;
    std::vector<uint8_t> chunk = started(*library, 44100.0, saved)->getChunk();
    ASSERT_FALSE(chunk.empty());
    const Stereo expectedAfterChunk = freshProbe(*library, saved);

    // effSetChunk while switched on, between two blocks.
    std::unique_ptr<kzuhost::Instance> instance = started(*library, 48000.0, echotest::program(1));
    render(*instance, music(), 256);
    EXPECT_TRUE(instance->setChunk(chunk));
    EXPECT_TRUE(render(*instance, probe(), 512) == expectedAfterChunk);

    // The framing some hosts put around a program change.
    render(*instance, music(), 256);
    EXPECT_EQ(instance->dispatch(effBeginSetProgram), 0);
    instance->setProgram(3);
    EXPECT_EQ(instance->dispatch(effEndSetProgram), 0);
    EXPECT_EQ(instance->dispatch(effGetProgram), 3);
    EXPECT_EQ(instance->programName(), published::kProgramNames[3]);
    EXPECT_TRUE(render(*instance, probe(), 512) == freshProbe(*library, echotest::program(3)));
}

TEST(HostSequences, ATemporaryInstanceAndAReloadedLibraryChangeNothing) {
    // Hosts create an instance only to list its programs, close it, unload
    // the library and load it again later.
    const auto listPrograms = [](const kzuhost::Library& library) {
        std::unique_ptr<kzuhost::Instance> temporary = create(library);
        std::vector<std::string> names;
        for (int32_t program = 0; program < temporary->effect()->numPrograms; ++program)
            names.push_back(temporary->programNameIndexed(program));
        return names;
    };
    std::vector<std::string> firstNames;
    Stereo firstProbe;
    {
        std::unique_ptr<kzuhost::Library> library = load();
        firstNames = listPrograms(*library);
        firstProbe = freshProbe(*library, echotest::program(2));
    }
    void* stillThere = dlopen(TOVIKELST_PLUGIN, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    EXPECT_EQ(stillThere, nullptr) << "the library stayed loaded after dlclose";
    if (stillThere != nullptr) dlclose(stillThere);

    std::unique_ptr<kzuhost::Library> library = load();
    EXPECT_EQ(listPrograms(*library), firstNames);
    ASSERT_EQ(firstNames.size(), 5u);
    EXPECT_EQ(firstNames[0], published::kProgramNames[0]);
    EXPECT_TRUE(freshProbe(*library, echotest::program(2)) == firstProbe);
}

TEST(HostSequences, TwoCopiesOfTheLibraryShareNothing) {
    char directory[] = "/tmp/tovikelst-copy-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::filesystem::path copy = std::filesystem::path(directory) / "tovikelst-copy.so";
    std::filesystem::copy_file(TOVIKELST_PLUGIN, copy);
    {
        std::unique_ptr<kzuhost::Library> original = load();
        std::unique_ptr<kzuhost::Library> second = load(copy.string());
        ASSERT_TRUE(original && second);
        ASSERT_NE(original->entry(), second->entry()) << "the loader merged the two copies";

        Settings quiet = echotest::program(3);
        quiet.volume = -12.0f;
        const Settings settings[2] = {echotest::program(4), quiet};
        Stereo alone[2];
        for (int k = 0; k < 2; ++k) alone[k] = freshProbe(*original, settings[k]);

        std::unique_ptr<kzuhost::Instance> instances[2] = {started(*original, 48000.0, settings[0]),
                                                           started(*second, 48000.0, settings[1])};
        Stereo together[2] = {Stereo(probe().frames()), Stereo(probe().frames())};
        // Block by block, the two instances in turn.
        for (size_t at = 0; at < probe().frames(); at += 512)
            for (int k = 0; k < 2; ++k)
                echotest::render(*instances[k], probe(), together[k], at,
                                 std::min<size_t>(probe().frames(), at + 512), 512);
        EXPECT_TRUE(together[0] == alone[0]);
        EXPECT_TRUE(together[1] == alone[1]);
    }
    std::filesystem::remove_all(directory);
}

TEST(HostSequences, AnnouncedAndActualBlockSizesNeedNotAgree) {
    // Block size 0, blocks far beyond or far below the announced size: the
    // bits are those of a host that keeps to 512.
    struct Case {
        int32_t announced;
        int32_t actual;
    };
    const Case cases[] = {{0, 64}, {64, 4096}, {64, 30000}, {4096, 1}, {0, 48000}};
    std::unique_ptr<kzuhost::Library> library = load();
    const Settings settings = echotest::program(2);
    const Stereo expected = freshProbe(*library, settings);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.announced << " announced, " << c.actual << " sent");
        std::unique_ptr<kzuhost::Instance> instance = started(*library, 48000.0, settings, c.announced);
        EXPECT_TRUE(render(*instance, probe(), c.actual) == expected);
    }
}

TEST(HostSequences, ARateChangeBetweenBlocksTakesEffectWithoutASwitch) {
    std::unique_ptr<kzuhost::Library> library = load();
    std::unique_ptr<kzuhost::Instance> instance = started(*library, 44100.0, slapTap(), 256);
    EXPECT_EQ(slapDelayHeard(*instance), 3969u);
    instance->setSampleRate(96000.0);
    EXPECT_EQ(slapDelayHeard(*instance), 8640u);
    instance->setSampleRate(44100.0);
    EXPECT_EQ(slapDelayHeard(*instance), 3969u);
}

TEST(HostSequences, ClosingRightAfterTheEntryPointLeavesNothingBehind) {
    std::unique_ptr<kzuhost::Library> library = load();
    create(*library)->close();
    const size_t before = kzutest::heapInUse();
    for (int round = 0; round < 100; ++round) {
        create(*library)->close();
        // A host without a callback at all.
        AEffect* effect = library->entry()(nullptr);
        ASSERT_NE(effect, nullptr);
        effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    }
    EXPECT_LE(kzutest::heapInUse(), before + 256);
}

TEST(HostSequences, QueriesWhileTheAudioRunsSeeSteadyValues) {
    std::unique_ptr<kzuhost::Library> library = load();
    Settings settings = echotest::program(1);
    settings.volume = -3.5f;
    std::unique_ptr<kzuhost::Instance> instance = started(*library, 48000.0, settings, 64);
    const int32_t count = instance->effect()->numParams;
    std::vector<float> values;
    std::vector<std::string> texts;
    for (int32_t index = 0; index < count; ++index) {
        values.push_back(instance->getParameter(index));
        texts.push_back(instance->parameterDisplay(index));
    }
    EXPECT_EQ(texts[echotest::kVolume], "-3.5");
    EXPECT_EQ(texts[echotest::kTime], "1/4");

    // The audio runs until the queries have gone round a few times beside
    // it, however the two threads are scheduled.
    std::atomic<bool> running{false};
    std::atomic<bool> done{false};
    std::atomic<int64_t> rounds{0};
    std::thread audio([&]() {
        const Stereo in = echotest::noise(9600, 0.8f, 5);
        running.store(true, std::memory_order_release);
        do {
            render(*instance, in, 64);
        } while (rounds.load(std::memory_order_acquire) < 3);
        done.store(true, std::memory_order_release);
    });
    while (!running.load(std::memory_order_acquire)) std::this_thread::yield();
    int64_t changed = 0;
    while (!done.load(std::memory_order_acquire)) {
        for (int32_t index = 0; index < count; ++index) {
            changed += instance->getParameter(index) != values[index];
            changed += instance->parameterDisplay(index) != texts[index];
        }
        rounds.fetch_add(1, std::memory_order_release);
    }
    audio.join();
    EXPECT_GE(rounds.load(), 3);
    EXPECT_EQ(changed, 0);
}

}  // namespace
