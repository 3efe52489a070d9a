/* The console-test program: one loadable segment at the kernel's load
 * address, entered at its first byte. */
OUTPUT_FORMAT("elf32-tradbigmips")
OUTPUT_ARCH(mips)
ENTRY(console_test_start)
PHDRS
{
    image PT_LOAD FLAGS(7);
}
SECTIONS
{
    . = 0x80060000;
    .text : {
        KEEP(*(.text.console_test_start))
        *(.text .text.*)
        KEEP(*(.texts.first))
        KEEP(*(SORT(.texts.*)))
        *(.rodata .rodata.*)
        . = ALIGN(4);
    } :image =0
    .data : { *(.data .data.* .sdata .sdata.* .bss .bss.* .sbss .sbss.* COMMON) } :image
    /DISCARD/ : {
        *(.MIPS.abiflags) *(.reginfo) *(.pdr) *(.eh_frame) *(.comment) *(.note .note.*)
        *(.gnu.attributes) *(.mdebug.*) *(.MIPS.options)
    }
}
ASSERT(console_test_start == 0x80060000, "the program is entered at its first byte")
ASSERT(SIZEOF(.data) == 0, "the program keeps no data: the board loads only its code")
