#pragma once

// Prints the halt text and spins forever with interrupts off.
extern "C" [[noreturn]] void halt_system();
