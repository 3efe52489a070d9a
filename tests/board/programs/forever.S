# Counts forever: never a halt.
	.set	noreorder
	.set	mips32r2
	.text
	.globl	_start
_start:
1:	addiu	$t0, $t0, 1
	b	1b
	 nop
