// The header step on arbitrary streams, the empty and the short ones
// included.  The stream sits in an allocation of its own size, so ASan
// reports a read behind it.
#include <cstdint>
#include <cstring>
#include <vector>

#include "image/constants.h"
#include "loader/stream_header.h"
#include "loader/variables.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" {
LoaderVariables loader_vars;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> stream(data, data + size);
    // As the start-up leaves them, then set by the main routine.
    loader_vars = {};
    // The variables are global and outlive one input, so they are set afresh for each run.
    loader_vars.stream_next = stream.data();
    loader_vars.stream_left = static_cast<std::uint32_t>(size);
    const std::uint8_t* const stream_end = stream.data() + size;

    const HeaderResult result = read_stream_header();

    FUZZ_CHECK(loader_vars.stream_next + loader_vars.stream_left == stream_end,
               "stream_next + stream_left stays the end of the stream");
    const std::size_t consumed = static_cast<std::size_t>(loader_vars.stream_next - stream.data());
    // Holds for a refused properties byte too: a stream of 3 bytes must end with 3 consumed and
    // none left.
    FUZZ_CHECK(consumed == (size < stream_header_size ? size : stream_header_size),
               "the whole header is read, and nothing behind the stream");
    FUZZ_CHECK(loader_vars.decoder_props.probs == nullptr && loader_vars.kernel_load_addr == nullptr,
               "the header step leaves probs and the load address alone");
    if (size >= 9) {
        // Bytes 00 00 01 00 give 65536. The top byte is widened first because 0x80 or more shifted
        // by 24 does not fit an int.
        const std::uint32_t kernel_size = data[5] | data[6] << 8 | data[7] << 16 |
                                          static_cast<std::uint32_t>(data[8]) << 24;
        FUZZ_CHECK(loader_vars.kernel_size == kernel_size, "kernel_size is bytes 5..8, little-endian");
    }

    const auto& props = loader_vars.decoder_props;
    // An empty stream has no byte to refuse, so it must not report bad_properties; the last check
    // still demands a result other than ok.
    const bool properties_valid = size == 0 || data[0] < properties_limit;
    if (!properties_valid) {
        FUZZ_CHECK(result == HeaderResult::bad_properties, "properties byte 225..255 is refused");
        FUZZ_CHECK(props.lc == 0 && props.lp == 0 && props.pb == 0,
                   "a refused properties byte splits nothing");
        return 0;
    }
    FUZZ_CHECK(result != HeaderResult::bad_properties, "properties byte 0..224 is accepted");
    if (size >= 1) {
        FUZZ_CHECK(props.lc <= 8 && props.lp <= 4 && props.pb <= 4, "lc, lp, pb in range");
        // Byte 93 splits into pb 2, lp 0, lc 3. The sum alone would also accept pb 1, lp 5, lc 3,
        // which the range check above rules out.
        FUZZ_CHECK(props.pb * 45 + props.lp * 9 + props.lc == data[0], "properties split");
    }

    // Tested first, so that bytes 9..12 are read only when the stream has a whole header.
    bool placeable = size >= stream_header_size;
    if (placeable) {
        // These bytes are the upper half of a 64-bit size. With byte 9 set to 1 the size is at
        // least 4 GiB, though kernel_size, holding just the lower half, could look small enough.
        const bool high_half_zero = (data[9] | data[10] | data[11] | data[12]) == 0;
        placeable = high_half_zero && loader_vars.kernel_size != 0 &&
                    loader_vars.kernel_size <= KERNEL_MAX_SIZE;
    }
    // Comparing both sides catches a header wrongly taken as well as one wrongly refused.
    FUZZ_CHECK((result == HeaderResult::ok) == placeable,
               "ok exactly for a whole header whose size fits the kernel output region");
    return 0;
}
