/* Entry of the console-test program, linked and loaded at 0x80060000.
 * It sets a stack, runs the console cases and halts in place. */
#include "tests/console/console_cases.h"

	.set	noreorder
	.set	mips32r2

	.section .text.console_test_start, "ax", @progbits
	.globl	console_test_start
	.ent	console_test_start
console_test_start:
	# 16 bytes below the top: the callee's argument save area.
	li	$sp, CONSOLE_TEST_STACK_TOP - 16
	jal	console_test_main
	 nop
	# Done: spin here until the board stops us.
1:	b	1b
	 nop
	.end	console_test_start
