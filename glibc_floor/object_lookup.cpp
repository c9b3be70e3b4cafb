// glibc 2.35's lookup of the object holding an address, which the statically
// linked unwinder (libgcc_eh) calls for every frame, supplied inside the
// module or program and hidden from everything outside it.
#include <dlfcn.h>
#include <link.h>

#include <cstdint>

#if defined(DLFO_STRUCT_HAS_EH_DBASE) && !defined(__ARM_EABI__)
#if DLFO_STRUCT_HAS_EH_DBASE
#error "this architecture also needs the data base of the object found"
#endif

namespace {

struct Search {
    uintptr_t address;
    dl_find_object* result;
    bool found;
};

int visit(dl_phdr_info* info, size_t, void* data) {
    Search& search = *static_cast<Search*>(data);
    uintptr_t start = UINTPTR_MAX;
    uintptr_t end = 0;
    bool contains = false;
    void* ehFrame = nullptr;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        const uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
        if (segment.p_type == PT_LOAD) {
            if (begin < start) start = begin;
            if (begin + segment.p_memsz > end) end = begin + segment.p_memsz;
            if (search.address >= begin && search.address - begin < segment.p_memsz)
                contains = true;
        } else if (segment.p_type == PT_GNU_EH_FRAME) {
            ehFrame = reinterpret_cast<void*>(begin);
        }
    }
    if (!contains) return 0;
    *search.result = dl_find_object{};
    search.result->dlfo_map_start = reinterpret_cast<void*>(start);
    search.result->dlfo_map_end = reinterpret_cast<void*>(end);
    search.result->dlfo_eh_frame = ehFrame;
    search.found = true;
    return 1;
}

}  // namespace

// The unwinder has no fallback of its own when this fails. The same walk
// over the loaded objects that unwinders made before it existed. The link
// map is left empty: the unwinder reads only the frame header.
extern "C" __attribute__((visibility("hidden"))) int _dl_find_object(
    void* address, dl_find_object* result) noexcept {
    Search search{reinterpret_cast<uintptr_t>(address), result, false};
    dl_iterate_phdr(visit, &search);
    return search.found ? 0 : -1;
}
#endif
