#include "loader/stream_header.h"

#include "image/layout.h"
#include "loader/variables.h"

extern "C" std::uint32_t stream_read_byte() {
    std::uint32_t byte = *loader_vars.stream_next;
    loader_vars.stream_next++;
    loader_vars.stream_left--;
    return byte;
}

HeaderResult read_stream_header() {
    // Never read behind the image: a stream shorter than its header gives
    // what it has, and the missing bytes count as absent.
    std::uint32_t available = loader_vars.stream_left;
    std::uint8_t header[stream_header_size] = {};
    std::uint32_t count = available < stream_header_size ? available : stream_header_size;
    for (std::uint32_t i = 0; i < count; i++) {
        header[i] = static_cast<std::uint8_t>(stream_read_byte());
    }
    if (count >= 9) {
        loader_vars.kernel_size = header[5] | header[6] << 8 | header[7] << 16 |
                                  static_cast<std::uint32_t>(header[8]) << 24;
    }

    std::uint32_t p = header[0];
    if (count >= 1 && p >= properties_limit) {
        return HeaderResult::bad_properties;
    }
    std::uint32_t pb = 0;
    while (p >= 45) {
        p -= 45;
        pb++;
    }
    loader_vars.decoder_props.pb = pb;
    std::uint32_t lp = 0;
    while (p >= 9) {
        p -= 9;
        lp++;
    }
    loader_vars.decoder_props.lp = lp;
    loader_vars.decoder_props.lc = p;

    // The loader can only place a kernel that the header sizes exactly and
    // that ends at or below the relocated copy; anything else (an unknown
    // size included) would send the decoder and the cache loop past it.
    bool high_half_zero = (header[9] | header[10] | header[11] | header[12]) == 0;
    if (count < stream_header_size || !high_half_zero || loader_vars.kernel_size == 0 ||
        loader_vars.kernel_size > layout::kernel_max_size) {
        return HeaderResult::unusable;
    }
    return HeaderResult::ok;
}
