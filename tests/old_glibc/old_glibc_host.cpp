// A host that runs on an older C library than the build machine's (Debian
// 11's glibc 2.31, under its own loader): it loads the plug-ins there and
// checks what a user would notice first: identity, saved state, sound, in
// each of the three formats' plug-ins. A
// plug-in linked without the glibc floor must be refused by that loader.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "golden_renders.h"
#include "lv2_render_rig.h"
#include "published_identity.h"
#include "throwing_module/throwing_module.h"
#include "vst3_render_rig.h"
#include "vst_host.h"

namespace {

TEST(OldGlibc, PluginShowsItsPublishedIdentity) {
    std::string error;
    std::unique_ptr<kzuhost::Instance> instance = kzuhost::Instance::create(echotest::library(), error);
    ASSERT_TRUE(instance) << error;
    const AEffect* effect = instance->effect();
    EXPECT_EQ(instance->effectName(), published::kName);
    EXPECT_EQ(instance->vendorString(), published::kVendor);
    EXPECT_EQ(effect->uniqueID, published::kUniqueId);
    EXPECT_EQ(effect->version, published::kVersion);
    EXPECT_EQ(effect->numParams, published::kParameterCount);
    EXPECT_EQ(effect->numPrograms, published::kProgramCount);
}

TEST(OldGlibc, ChunkSavedByOneInstanceRestoresAnother) {
    std::string error;
    std::unique_ptr<kzuhost::Instance> writer = kzuhost::Instance::create(echotest::library(), error);
    std::unique_ptr<kzuhost::Instance> reader = kzuhost::Instance::create(echotest::library(), error);
    ASSERT_TRUE(writer && reader) << error;
    writer->setProgram(2);
    writer->setParameter(echotest::kAge, 0.25f);
    writer->setParameter(echotest::kDuck, 0.75f);
    const std::vector<uint8_t> chunk = writer->getChunk();
    ASSERT_FALSE(chunk.empty());
    ASSERT_TRUE(reader->setChunk(chunk));
    for (int32_t index = 0; index < published::kParameterCount; ++index)
        EXPECT_EQ(reader->getParameter(index), writer->getParameter(index)) << "parameter " << index;
    EXPECT_EQ(reader->getChunk(), chunk);
}

// Renders each chosen scenario of the golden table and compares its hash
// with whatever references the repository holds.
template <typename Render>
void expectReferences(const std::vector<std::string>& chosen, Render render) {
    const std::map<std::string, golden::Fingerprint> references = golden::readReferences();
    ASSERT_FALSE(references.empty()) << "no references in " << golden::kReferencePath;
    size_t rendered = 0;
    for (const golden::Scenario& scenario : golden::scenarios()) {
        if (std::find(chosen.begin(), chosen.end(), scenario.name) == chosen.end()) continue;
        ++rendered;
        EXPECT_EQ(golden::differenceFromReference(references, scenario.name, render(scenario)), "");
    }
    EXPECT_EQ(rendered, chosen.size()) << "a chosen scenario is no longer in the table";
}

// A handful: the maths library's functions at their 2.27 versions, a tempo
// other than 120, automation.
TEST(OldGlibc, GoldenRendersMatchTheReferences) {
    expectReferences({"program-3", "age-100", "wobble-100", "tempo-60", "automation"},
                     [](const golden::Scenario& scenario) { return golden::render(scenario); });
}

TEST(OldGlibc, Lv2PluginRendersTheReferencesToo) {
    expectReferences({"age-100", "tempo-60"}, [](const golden::Scenario& scenario) {
        const size_t frames = static_cast<size_t>(scenario.rate * scenario.seconds);
        lv2test::Echo echo(scenario.rate, scenario.settings, static_cast<float>(scenario.tempo));
        return echo.render(echotest::phrase(frames, scenario.rate, scenario.level), golden::kBlock);
    });
}

// The tempo from the process context, and automation through the queues.
TEST(OldGlibc, Vst3PluginRendersTheReferencesToo) {
    expectReferences({"tempo-60", "automation"}, vst3test::renderScenario);
}

TEST(OldGlibc, ExceptionsInsideAModuleAreCaughtThere) {
    void* handle = dlopen(KZU_THROWING_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    auto throwAndCatch = reinterpret_cast<KzuThrowAndCatch>(dlsym(handle, "kzuThrowAndCatch"));
    ASSERT_NE(throwAndCatch, nullptr);
    EXPECT_EQ(throwAndCatch(100), 100);
}

TEST(OldGlibc, PluginLinkedWithoutTheFloorIsRefusedByTheLoader) {
    std::string error;
    std::unique_ptr<kzuhost::Library> library = kzuhost::Library::open(KZU_UNFLOORED_PLUGIN, error);
    EXPECT_FALSE(library) << "an old C library loaded a plug-in that needs a newer one";
    EXPECT_NE(error.find("version `GLIBC_2.3"), std::string::npos) << error;
    EXPECT_NE(error.find("not found"), std::string::npos) << error;
    std::printf("the loader's refusal: %s\n", error.c_str());
}

}  // namespace
