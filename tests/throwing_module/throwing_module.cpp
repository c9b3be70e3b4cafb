// A module linked by the plug-in rules whose one entry point throws and
// catches inside itself, so the statically linked unwinder has to find the
// module's frames through what the glibc floor supplies.
#include <stdexcept>

namespace {

__attribute__((noinline)) void fail(int round) {
    if (round >= 0) throw std::runtime_error("round");
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int kzuThrowAndCatch(int rounds) {
    int caught = 0;
    for (int round = 0; round < rounds; ++round) {
        try {
            fail(round);
        } catch (const std::runtime_error&) {
            ++caught;
        }
    }
    return caught;
}
