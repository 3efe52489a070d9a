# Case a0 (1..15) at 0x80060000 + 0x100 * a0: one faulting access each.
	.set	noreorder
	.set	mips32r2
	.text
	.globl	_start
_start:
	lui	$s0, 0xb802
	sll	$t0, $a0, 8
	lui	$t1, 0x8006
	addu	$t0, $t1, $t0
	jr	$t0
	 nop
	.org	0x100
	sb	$zero, 0($s0)		# 1: byte store to THR
	.org	0x200
	lhu	$t2, 0x14($s0)		# 2: halfword load of LSR
	.org	0x300
	lw	$t2, 0($s0)		# 3: load of the receive buffer
	.org	0x400
	sw	$zero, 0x14($s0)	# 4: store to LSR
	.org	0x500
	sw	$zero, 4($s0)		# 5: store to IER
	.org	0x600
	lbu	$t2, 0x14($s0)		# 6: byte load of LSR
	.org	0x700
	lui	$t1, 0x8400		# 7: read past 64 MiB of RAM
	lw	$t2, 0($t1)
	.org	0x800
	lui	$t1, 0xb000		# 8: write where nothing is mapped
	sw	$zero, 0x10($t1)
	.org	0x900
	lui	$t1, 0x8010		# 9: misaligned load
	lw	$t2, 2($t1)
	.org	0xa00
	lui	$t1, 0x8010		# 10: misaligned store
	sh	$zero, 1($t1)
	.org	0xb00
	.word	0xec000000		# 11: reserved instruction
	.org	0xc00
	lui	$t1, 0x8010		# 12: run RAM nobody wrote
	jr	$t1
	 nop
	.org	0xd00
	lui	$t1, 0x9000		# 13: fetch where nothing is mapped
	jr	$t1
	 nop
	.org	0xe00
	break				# 14
	.org	0xf00
	lui	$t1, 0xbfc0		# 15: write to the boot ROM
	sw	$zero, 0($t1)
