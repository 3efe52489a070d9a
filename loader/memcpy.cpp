// The one C library routine the LZMA decoder calls (to keep a few bytes of
// input between calls, which the loader's single call never needs).
#include <cstddef>

extern "C" void* memcpy(void* destination, const void* source, std::size_t count) {
    auto* d = static_cast<unsigned char*>(destination);
    const auto* s = static_cast<const unsigned char*>(source);
    while (count-- != 0) {
        *d++ = *s++;
    }
    return destination;
}
