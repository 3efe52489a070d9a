/* startup: the loader's entry, the first byte of the image.
 *
 * The boot monitor jumps here in the loaded copy with the boot arguments in
 * a0..a3.  Until the final jump this code runs at whatever address it was
 * loaded: every branch is PC-relative and every absolute address in it is a
 * link address.  There is no stack yet: only t0..t9, ra (through the run
 * address probe) and finally sp are written; a0..a3 are never touched.
 */
#include "image/constants.h"
#include "start/cp0.h"

	.set	noreorder
	.set	noat
	.set	mips32r2

	.section .text.startup, "ax", @progbits
	.globl	startup
	.type	startup, @function
	.ent	startup
startup:
	# Disarm the first watch pair before anything can trip it.
	mtc0	$zero, CP0_WATCHLO
	mtc0	$zero, CP0_WATCHHI
	# No software interrupt request pending, and Count running (DC = 0).
	mtc0	$zero, CP0_CAUSE
	# Kernel mode, interrupts off: set CU0 and the low five bits, then flip
	# KSU, ERL, EXL and IE back to 0; every other bit stays as read.
	mfc0	$t0, CP0_STATUS
	li	$t1, ST_CU0 | ST_KSU | ST_ERL | ST_EXL | ST_IE
	or	$t0, $t0, $t1
	xori	$t0, $t0, ST_KSU | ST_ERL | ST_EXL | ST_IE
	mtc0	$t0, CP0_STATUS
	# The new Status must be in force before the next CP0 write.
	ehb
	# kseg0 cacheable, non-coherent, write-back: K0 = 3, other bits as read.
	mfc0	$t0, CP0_CONFIG
	li	$t1, CONF_CM_CACHABLE_NONCOHERENT
	ins	$t0, $t1, CONF_K0_SHIFT, CONF_K0_BITS
	mtc0	$t0, CP0_CONFIG
	# No barrier here: the cache mode is only needed from the copy on, and
	# the ehb behind the timer writes covers it.
	nop
	# Restart the timer and drop a pending timer interrupt.
	mtc0	$zero, CP0_COUNT
	mtc0	$zero, CP0_COMPARE
	# One barrier for Config, Count and Compare.
	ehb

	# Find where we run: bal puts the run address of 1: into ra.
	la	$t2, 1f
	bal	1f
	 nop
1:	subu	$t3, $ra, $t2		# t3 = run address - link address

	# Already at the link address: nothing to copy, no cache work.
	beqz	$t3, 4f
	 li	$t4, LOADER_LINK_ADDR	# dst, in the delay slot; harmless when we skip

	# Copy the image and the bytes behind it up to the variables, one word
	# at a time, ascending.  The body runs before the test.  dst and
	# VARS_START are both multiples of 4 apart, so "dst != end" is the same
	# test as "dst < end".
	addu	$t5, $t4, $t3		# src = run address
	la	$t6, LOADER_VARS_START	# end of the copy (exclusive)
2:	lw	$t7, 0($t5)
	addiu	$t4, $t4, 4
	addiu	$t5, $t5, 4
	bne	$t4, $t6, 2b
	 sw	$t7, -4($t4)		# store behind the advanced dst

	# Push the copy out of the D-cache and drop stale I-cache lines, line
	# by line from LOADER_LINK_ADDR up to LOADER_VARS_START (exclusive).
	# Both bounds are multiples of the line size; the test comes first.
	li	$t0, LOADER_LINK_ADDR & ~(CACHE_LINE_SIZE - 1)
	la	$t1, LOADER_VARS_START
	li	$t2, ~(CACHE_LINE_SIZE - 1)
	and	$t1, $t1, $t2
	beq	$t0, $t1, 3f
	 nop
5:	cache	Hit_Writeback_Inv_D, 0($t0)
	addiu	$t0, $t0, CACHE_LINE_SIZE
	bne	$t0, $t1, 5b
	 cache	Hit_Invalidate_I, -CACHE_LINE_SIZE($t0)	# same line as the D op
3:	# The copy must reach memory before instructions are fetched from it.
	sync

4:	# Clear the loader's variables; nothing else is set before the stack exists.
	la	$t0, LOADER_VARS_START
	la	$t1, LOADER_VARS_END
	beq	$t0, $t1, 7f
	 nop
6:	addiu	$t0, $t0, 4
	bne	$t0, $t1, 6b
	 sw	$zero, -4($t0)

7:	# The stack: 16 bytes below its top leave the o32 argument save area.
	la	$sp, LOADER_STACK_TOP - 16
	# Into the relocated copy: a register jump to the link address.
	la	$t0, loader_run
	jr	$t0
	 nop
	.end	startup
	.size	startup, . - startup
