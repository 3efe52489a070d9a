#pragma once

#include <cstdint>

#include "image/layout.h"

// Enters the kernel at `entry` with the boot arguments in a0..a3, the stack
// pointer as the start-up set it and ra cleared: a plain jump, nothing
// returns.
[[noreturn]] inline void jump_to_kernel(std::uint32_t entry, std::uint32_t arg0,
                                        std::uint32_t arg1, std::uint32_t arg2,
                                        std::uint32_t arg3) {
    register std::uint32_t a0 asm("$4") = arg0;
    register std::uint32_t a1 asm("$5") = arg1;
    register std::uint32_t a2 asm("$6") = arg2;
    register std::uint32_t a3 asm("$7") = arg3;
    std::uint32_t stack = reinterpret_cast<std::uint32_t>(LOADER_STACK_TOP) - 16;
    asm volatile(
        ".set push\n\t"
        ".set noreorder\n\t"
        "move $sp, %[stack]\n\t"  // give up loader_run's frame
        "jr %[entry]\n\t"
        // In the delay slot: ra still holds loader_run's last return
        // address, and the kernel must find no way back into the loader.
        " move $ra, $zero\n\t"
        ".set pop"
        :
        : [entry] "r"(entry), [stack] "r"(stack), "r"(a0), "r"(a1), "r"(a2), "r"(a3)
        : "memory");
    __builtin_unreachable();
}
