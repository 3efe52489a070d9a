// The 13-byte LZMA-alone header: its properties byte, writing and reading it.
#include "image/tool/kernel_stream.h"

namespace kernel_stream {

std::uint8_t properties_byte(const Options& o) {
    return static_cast<std::uint8_t>((o.pb * 5 + o.lp) * 9 + o.lc);
}

std::array<std::uint8_t, HEADER_SIZE> make_header(const Options& o, std::uint64_t size) {
    std::array<std::uint8_t, HEADER_SIZE> h{};
    h[0] = properties_byte(o);
    for (int i = 0; i < 4; i++) h[1 + i] = static_cast<std::uint8_t>(o.dict_size >> (8 * i));
    for (int i = 0; i < 8; i++) h[5 + i] = static_cast<std::uint8_t>(size >> (8 * i));
    return h;
}

Header read_header(const std::vector<std::uint8_t>& stream) {
    if (stream.size() < HEADER_SIZE) throw StreamError("shorter than the 13-byte header");
    Header h{stream[0], 0, 0};
    for (int i = 3; i >= 0; i--) h.dict_size = h.dict_size << 8 | stream[1 + i];
    for (int i = 7; i >= 0; i--) h.size = h.size << 8 | stream[5 + i];
    return h;
}

}  // namespace kernel_stream
