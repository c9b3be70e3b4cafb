// The throwing module's entry point: throws and catches `rounds` times and
// returns how many it caught.
#pragma once

extern "C" {
using KzuThrowAndCatch = int (*)(int rounds);
}
