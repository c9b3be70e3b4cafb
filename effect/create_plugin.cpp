#include "plugin_factory.h"
#include "tovi_kelst.h"

// The test builds of the plug-in: TOVI_BASELINE_ONLY never takes the loop
// built for newer processors, TOVI_REFERENCE_LOOP runs the reference loop.
#if defined(TOVI_REFERENCE_LOOP)
kzu::Plugin* kzu::createPlugin() { return new tovi::ToviKelst(tovi::EchoPath::Reference); }
#elif defined(TOVI_BASELINE_ONLY)
kzu::Plugin* kzu::createPlugin() { return new tovi::ToviKelst(tovi::EchoPath::Baseline); }
#else
kzu::Plugin* kzu::createPlugin() { return new tovi::ToviKelst(); }
#endif
