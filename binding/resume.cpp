#include "plugin.h"

namespace kzu {

// Control thread, never during a block: the host switches on only while
// processing is stopped.
void Plugin::resume() {
    if (!prepared) {
        prepare(sampleRate, blockSize);
        prepared = true;
    }
    reset();
    midiInCount = 0;
}

}  // namespace kzu
