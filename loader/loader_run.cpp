// Placeholder main routine until the loader sequence lands.
extern "C" [[noreturn]] void loader_run() {
    for (;;) {
    }
}
