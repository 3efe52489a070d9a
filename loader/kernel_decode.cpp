#include "loader/kernel_decode.h"

#include "image/layout.h"

bool decode_kernel() {
    loader_vars.decoder_props.probs = LOADER_WORKSPACE_ADDR;
    return lzma_decode(loader_vars.decoder_props, loader_vars.stream_next, loader_vars.stream_left,
                       reinterpret_cast<std::uint8_t*>(layout::kernel_load_addr),
                       loader_vars.kernel_size);
}
