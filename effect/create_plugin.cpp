#include "plugin_factory.h"
#include "tovi_kelst.h"

// TOVI_BASELINE_ONLY: the test build of the plug-in that never takes the
// loop built for newer processors.
#ifdef TOVI_BASELINE_ONLY
kzu::Plugin* kzu::createPlugin() { return new tovi::ToviKelst(true); }
#else
kzu::Plugin* kzu::createPlugin() { return new tovi::ToviKelst(); }
#endif
