// What clears the echo engine's history: an impulse is in the "Slap"
// program's delay line, then a state change arrives before its echo is out.
#include "echo_history.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "built_plugin_fixture.h"

namespace {

class EchoHistory : public BuiltPluginTest {};

// The reset that a program change or an accepted chunk asks for comes with
// the next block; a refused chunk changes nothing, so the echo still sounds.
TEST_F(EchoHistory, ClearedByProgramChangesAndAcceptedChunksOnly) {
    struct Case {
        const char* what;
        std::function<void(kzuhost::Instance&)> change;
        bool cleared;
    };
    const Case cases[] = {
        {"no change", [](kzuhost::Instance&) {}, false},
        {"program change", [](kzuhost::Instance& i) { i.setProgram(3); }, true},
        {"accepted chunk", [](kzuhost::Instance& i) { ASSERT_TRUE(i.setChunk(i.getChunk())); }, true},
        {"refused chunk",
         [](kzuhost::Instance& i) {
             std::vector<uint8_t> chunk = i.getChunk();
             chunk.resize(90);  // inside the sixth entry
             ASSERT_FALSE(i.setChunk(chunk));
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto instance = create();
        ASSERT_NE(instance, nullptr);
        kzutest::primeWithImpulse(*instance);
        c.change(*instance);
        if (c.cleared) {
            EXPECT_EQ(kzutest::echoEnergy(*instance), 0.0);
        } else {
            EXPECT_GT(kzutest::echoEnergy(*instance), 1e-6);
        }
    }
}

}  // namespace
