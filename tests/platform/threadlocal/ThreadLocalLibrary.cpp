// A library loaded after start with one thread-local value: each thread that first touches it
// gets a dynamic thread-local block of its own, allocated then by the C library.
extern "C" __attribute__((visibility("default"))) void* ThreadLocalAddress() {
    static thread_local long value = 0;
    return &value;
}
