// The statically linked unwinder's (libgcc_eh's) thread functions, bound to
// nothing inside a plug-in. Only for modules: a program links them from its
// C library as usual.
//
// The unwinder takes a lock and a once-flag only when threads are in use,
// which it learns from weak references to these two; since glibc 2.34 they
// carry that version. A hidden weak reference binds to nothing outside the
// module, so the unwinder runs as it does in a program without libpthread.
// That is safe here: its lock guards only frames registered by hand, which
// the plug-in has none of (its frames are found through the loader), and the
// once-flag guards a table it fills with the same constants on every run.
// (libstdc++'s locale code calls pthread_once outright: a module that pulled
// it in would fail to link here, not at a user's.)
// The empty relocation makes the assembler keep the otherwise unused names.
__asm__(
    ".weak pthread_once\n.hidden pthread_once\n"
    ".weak __pthread_key_create\n.hidden __pthread_key_create\n"
    ".pushsection .text\n"
    ".reloc ., BFD_RELOC_NONE, pthread_once\n"
    ".reloc ., BFD_RELOC_NONE, __pthread_key_create\n"
    ".popsection\n");
