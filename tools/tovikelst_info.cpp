// tovikelst-info: loads VST 2 plug-ins the way a host does (create, open,
// sample rate, block size) and prints what the host sees, with the details a
// plug-in developer checks: flags, capabilities, pins and automation. Any
// Linux VST 2 plug-in will do, not only ours.
#include <cstdio>
#include <string>

#include "plugin_listing.h"
#include "vst_host.h"

namespace {

bool describe(const std::string& path) {
    std::string error;
    std::unique_ptr<kzuhost::Library> library = kzuhost::Library::open(path, error);
    std::unique_ptr<kzuhost::Instance> instance;
    if (library) instance = kzuhost::Instance::create(*library, error);
    if (!instance) {
        std::fprintf(stderr, "tovikelst-info: %s\n", error.c_str());
        return false;
    }
    instance->dispatch(effOpen);
    instance->setSampleRate(44100.0);
    instance->setBlockSize(512);
    kzuhost::ListingStyle style;
    style.details = true;
    style.programHint = "* current";
    kzuhost::printListing(stdout, *instance, path, style);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: tovikelst-info PLUGIN.so...\n");
        return 2;
    }
    bool ok = true;
    for (int arg = 1; arg < argc; ++arg) {
        if (arg > 1) std::printf("\n");
        ok = describe(argv[arg]) && ok;
    }
    return ok ? 0 : 1;
}
