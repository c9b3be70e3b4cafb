// The rate an echo instance really runs at, heard from outside: with one
// clean tap at "Slap" (0.09 s) and no dry signal, an impulse returns after
// trunc(0.09 x rate) samples once the line is clear.
#pragma once

#include <cstddef>

#include "echo_rig.h"

namespace echotest {

inline Settings slapTap() { return cleanTap(static_cast<float>(tovi::kSlap)); }

inline size_t slapDelayHeard(kzuhost::Instance& instance) {
    Stereo in(16384);
    in.left[0] = in.right[0] = 1.0f;
    const Stereo out = render(instance, in, 256);
    for (size_t i = 0; i < out.frames(); ++i)
        if (out.left[i] != 0.0f) return i;
    return out.frames();
}

}  // namespace echotest
