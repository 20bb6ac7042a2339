// The defaults every program of a sanitizer build starts with; ASAN_OPTIONS given at run time
// still override them.
//
// The leak check's tracer walks each thread's dynamic thread-local blocks (those of libraries
// loaded after start, such as the libjpeg that Qt's JPEG plug-in brings in). This runtime finds
// a block's extent by a guess from older C libraries: a block that starts 16 bytes into a page
// is taken to follow a two-word header with its true start and size. Our allocator puts its own
// header there, so such a block, which depends only on how many small allocations came before,
// becomes a range of garbage that the tracer faults on ("Tracer caught signal 11"), ending the
// program with a fatal error however clean it was. Which programs hit it changes with anything
// that shifts the early allocations, the environment included (XDG_RUNTIME_DIR set or not).
// Without the __tls_get_addr hook the tracer keeps to the static TLS and the stacks, and the
// dynamic blocks are still scanned as the heap blocks they are, reached through the C library's
// thread vector.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}
