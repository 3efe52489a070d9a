# Writes through one segment and reads through the other, reads an untouched
# word and the last word of 64 MiB of RAM, then spins.
	.set	noreorder
	.set	mips32r2
	.text
	.globl	_start
_start:
	lui	$t0, 0x8010
	lui	$t1, 0xa010
	li	$t2, 0x12345678
	sw	$t2, 0($t0)		# kseg0 store ...
	lw	$t3, 0($t1)		# ... kseg1 load
	li	$t2, 0x9abcdef0
	sw	$t2, 4($t1)		# kseg1 store ...
	lw	$t4, 4($t0)		# ... kseg0 load
	lw	$t5, 8($t0)		# never written
	lui	$t6, 0x83ff
	ori	$t6, $t6, 0xfffc
	lw	$t7, 0($t6)		# the last word of 64 MiB
spin:	b	spin
	 nop
