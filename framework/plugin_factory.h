// Each plug-in library defines this once: the entry point builds its
// instances through it and knows nothing else of the effect.
#pragma once

namespace kzu {

class Plugin;

// Returns a new heap instance; throws std::bad_alloc on exhaustion.
Plugin* createPlugin();

}  // namespace kzu
