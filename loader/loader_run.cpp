// loader_run: the main sequence, from the banner to the kernel or a halt.
#include "console/console.h"
#include "image/layout.h"
#include "loader/halt.h"
#include "loader/handoff.h"
#include "loader/kernel_cache.h"
#include "loader/kernel_decode.h"
#include "loader/messages.h"
#include "loader/stream_header.h"
#include "loader/variables.h"

extern "C" [[noreturn]] void loader_run(std::uint32_t a0, std::uint32_t a1, std::uint32_t a2,
                                        std::uint32_t a3) {
    // The boot arguments wait on the stack for the kernel; nothing reads them.
    volatile std::uint32_t boot_args[4] = {a0, a1, a2, a3};

    console_printf(text_banner);
    console_printf(text_attribution);

    loader_vars.kernel_load_addr = reinterpret_cast<std::uint8_t*>(layout::kernel_load_addr);
    loader_vars.stream_next = LOADER_STREAM_START;
    loader_vars.stream_left = static_cast<std::uint32_t>(LOADER_STREAM_END - LOADER_STREAM_START);

    HeaderResult header = read_stream_header();
    if (header == HeaderResult::bad_properties) {
        console_printf(text_bad_properties);
        halt_system();
    }

    console_printf(text_decompressing);
    // A header the loader cannot place is a data error like any other: the
    // decoder and the cache loop never see it.
    if (header != HeaderResult::ok || !decode_kernel()) {
        console_printf(text_failed);
        console_printf(text_data_error);
        halt_system();
    }
    console_printf(text_done);

    std::uint32_t kernel = reinterpret_cast<std::uint32_t>(loader_vars.kernel_load_addr);
    writeback_kernel_lines(kernel, loader_vars.kernel_size);
    console_printf(text_starting, kernel);

    jump_to_kernel(kernel, boot_args[0], boot_args[1], boot_args[2], boot_args[3]);
}
