// A plug-in library whose entry point refuses every instance, as a plug-in
// does that cannot start (wrong host version, missing licence, no memory).
#include "vst2.h"

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback) {
    return nullptr;
}
