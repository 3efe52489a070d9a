/* The bare decoder program: one loadable segment at BARE_DECODER_ADDR,
 * entered at its first byte, with its stack right behind it. */
#include "tests/bench/bare_decoder_layout.h"

OUTPUT_FORMAT("elf32-tradbigmips")
OUTPUT_ARCH(mips)
ENTRY(bare_decoder_start)
PHDRS
{
    image PT_LOAD FLAGS(7);
}
SECTIONS
{
    . = BARE_DECODER_ADDR;
    .text : {
        KEEP(*(.text.bare_decoder_start))
        *(.text .text.*)
        *(.rodata .rodata.*)
        . = ALIGN(4);
    } :image =0
    .data : { *(.data .data.* .sdata .sdata.* .bss .bss.* .sbss .sbss.* COMMON) } :image
    bare_decoder_stack_top = ALIGN(., 16) + BARE_DECODER_STACK_SIZE;
    /DISCARD/ : {
        *(.MIPS.abiflags) *(.reginfo) *(.pdr) *(.eh_frame) *(.comment) *(.note .note.*)
        *(.gnu.attributes) *(.mdebug.*) *(.MIPS.options)
    }
}
ASSERT(bare_decoder_start == BARE_DECODER_ADDR, "the program is entered at its first byte")
ASSERT(SIZEOF(.data) == 0, "the program keeps no data: the board loads only its code")
ASSERT(bare_decoder_stack_top <= BARE_DECODER_STREAM_ADDR, "the stack runs into the stream")
