#include "plugin_factory.h"
#include "tovi_kelst.h"

kzu::Plugin* kzu::createPlugin() { return new tovi::ToviKelst(); }
