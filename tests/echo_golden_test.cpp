// Golden renders: a fixed table of short scenarios rendered through the built
// plug-in and compared, bit for bit, with reference hashes made once on
// x86_64 and reviewed. The aarch64 and armhf builds must match them exactly.
//
// To rewrite the references from the native build (after a reviewed change
// of the sound):  KZU_REGENERATE_GOLDEN=1 ctest -R echo_golden_test
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "golden_renders.h"

namespace {

using golden::differenceFromReference;
using golden::Fingerprint;
using golden::fingerprint;
using golden::kChunkFrames;
using golden::kReferencePath;
using golden::line;
using golden::readReferences;
using golden::render;
using golden::Scenario;
using golden::scenarios;

bool regenerating() {
    const char* flag = std::getenv("KZU_REGENERATE_GOLDEN");
    return flag != nullptr && std::string(flag) == "1";
}

TEST(EchoGolden, RendersMatchTheReferencesBitForBit) {
    const std::vector<Scenario> table = scenarios();
    if (regenerating()) {
        ASSERT_EQ(std::string(KZU_TARGET_ARCH), "x86_64") << "references come from the native build";
        std::ofstream file(kReferencePath);
        ASSERT_TRUE(file) << "cannot write " << kReferencePath;
        file << "# Tovi Kelst golden renders, made on x86_64 by echo_golden_test.\n"
                "# name frames fnv1a64 peak chunk-hashes (per "
             << kChunkFrames << " frames)\n";
        for (const Scenario& scenario : table)
            file << line(scenario.name, fingerprint(render(scenario))) << '\n';
        GTEST_SKIP() << "references rewritten: " << kReferencePath;
    }

    const std::map<std::string, Fingerprint> references = readReferences();
    ASSERT_FALSE(references.empty()) << "no references in " << kReferencePath
                                     << "; make them with KZU_REGENERATE_GOLDEN=1 on x86_64";
    EXPECT_EQ(references.size(), table.size()) << "the reference file lists other scenarios";
    for (const Scenario& scenario : table)
        EXPECT_EQ(differenceFromReference(references, scenario.name, render(scenario)), "");
}

}  // namespace
