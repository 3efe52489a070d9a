# Reads Status and Config as the monitor left them, then spins.
	.set	noreorder
	.set	mips32r2
	.text
	.globl	_start
_start:
	mfc0	$t8, $12, 0
	mfc0	$t9, $16, 0
spin:	b	spin
	 nop
