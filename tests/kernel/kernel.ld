/* The test kernel: one loadable segment at the kernel's load address. */
OUTPUT_FORMAT("elf32-tradbigmips")
OUTPUT_ARCH(mips)
ENTRY(kernel_start)
SECTIONS
{
    . = 0x80060000;
    .text : {
        KEEP(*(.text.kernel_start))
        *(.text .text.*)
        KEEP(*(.texts.first))
        KEEP(*(SORT(.texts.*)))
        *(.rodata .rodata.*)
        . = ALIGN(4);
    } =0
    .data : { *(.data .data.* .sdata .sdata.* .bss .bss.* .sbss .sbss.* COMMON) }
    /DISCARD/ : {
        *(.MIPS.abiflags) *(.reginfo) *(.pdr) *(.eh_frame) *(.comment) *(.note .note.*)
        *(.gnu.attributes) *(.mdebug.*) *(.MIPS.options)
    }
}
ASSERT(kernel_start == 0x80060000, "the kernel is entered at its first byte")
ASSERT(SIZEOF(.data) == 0, "the test kernel keeps no data")
