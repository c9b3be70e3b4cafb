// The listing both tools print: what it says about the built plug-in, the
// developer's details only when asked, and that reading it all (the survey
// moves every parameter through its values) leaves the instance as it was.
#include "plugin_listing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "built_plugin_fixture.h"

namespace {

std::string listing(kzuhost::Instance& instance, const kzuhost::ListingStyle& style) {
    char* text = nullptr;
    size_t size = 0;
    std::FILE* stream = open_memstream(&text, &size);
    kzuhost::printListing(stream, instance, "tovikelst.so", style);
    std::fclose(stream);
    std::string copy(text, size);
    std::free(text);
    return copy;
}

class PluginListingTest : public BuiltPluginTest {};

TEST_F(PluginListingTest, detailsOnlyWhenAskedAndTheInstanceKeepsItsState) {
    auto instance = create();
    ASSERT_NE(instance, nullptr);
    instance->dispatch(effOpen);
    instance->setProgram(3);
    instance->setParameter(2, 0.3f);
    const std::vector<uint8_t> before = instance->getChunk();

    kzuhost::ListingStyle style;
    const std::string plain = listing(*instance, style);
    style.details = true;
    const std::string detailed = listing(*instance, style);

    for (const char* expected : {"Tovi Kelst by Kalve Murdo", "unique ID   'KmTk' (0x4B6D546B)",
                                 "kind        effect, 2 in, 2 out", "* 3  Tovi Slap", "Time      Slap"}) {
        EXPECT_NE(plain.find(expected), std::string::npos) << expected << "\n" << plain;
        EXPECT_NE(detailed.find(expected), std::string::npos) << expected << "\n" << detailed;
    }
    for (const char* detail :
         {"inputs      2: ", "flags       0x30: canReplacing, programChunks",
          "can do      receiveVstTimeInfo; not:", "normalised  automatable", "0.300       yes"}) {
        EXPECT_NE(detailed.find(detail), std::string::npos) << detail << "\n" << detailed;
        EXPECT_EQ(plain.find(detail), std::string::npos) << detail << "\n" << plain;
    }
    EXPECT_EQ(instance->dispatch(effGetProgram), 3);
    EXPECT_EQ(instance->getChunk(), before);
}

}  // namespace
