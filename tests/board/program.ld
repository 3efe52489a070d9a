/* The board tests' own programs: one loadable segment at the load address. */
OUTPUT_FORMAT("elf32-tradbigmips")
OUTPUT_ARCH(mips)
ENTRY(_start)
SECTIONS
{
    . = 0x80060000;
    .text : { *(.text .text.*) . = ALIGN(4); } =0
    /DISCARD/ : {
        *(.MIPS.abiflags) *(.reginfo) *(.pdr) *(.eh_frame) *(.comment) *(.note .note.*)
        *(.gnu.attributes) *(.mdebug.*) *(.MIPS.options) *(.data) *(.bss)
    }
}
