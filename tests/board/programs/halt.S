# A countdown of 100000 rounds in one block (registers change: no halt), then
# a spin in place.
	.set	noreorder
	.set	mips32r2
	.text
	.globl	_start
_start:
	li	$t0, 100000
1:	addiu	$t0, $t0, -1
	bnez	$t0, 1b
	 nop
	li	$t1, 7
spin:	b	spin
	 nop
