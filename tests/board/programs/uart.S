# Sends 'A' and the word 0xffffff8a through a polled put routine, then spins.
	.set	noreorder
	.set	mips32r2
	.text
	.globl	_start
_start:
	lui	$s0, 0xb802
	bal	put
	 li	$s1, 0x41
	bal	put
	 li	$s1, -118		# 0xffffff8a: the whole word goes to THR
spin:	b	spin
	 nop

	.org	0x100
put:	lw	$t0, 0x14($s0)		# wait for THRE
	andi	$t0, $t0, 0x20
	beqz	$t0, put
	 nop
	sw	$s1, 0($s0)
1:	lw	$t0, 0x14($s0)		# and again after the store
	andi	$t0, $t0, 0x20
	beqz	$t0, 1b
	 nop
	jr	$ra
	 nop
