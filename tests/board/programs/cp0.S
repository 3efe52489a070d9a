# The start-up's coprocessor-0 sequence and cache work on two lines, then a
# copy to 0x81800000 and one more cache operation and sync in the copy.
	.set	noreorder
	.set	mips32r2
	.text
	.globl	_start
_start:
	mtc0	$zero, $18, 0
	mtc0	$zero, $19, 0
	mtc0	$zero, $13, 0
	mfc0	$t0, $12, 0
	li	$t1, 0x1000001f
	or	$t0, $t0, $t1
	xori	$t0, $t0, 0x1f
	mtc0	$t0, $12, 0
	ehb
	mfc0	$t0, $16, 0
	li	$t1, 3
	ins	$t0, $t1, 0, 3
	mtc0	$t0, $16, 0
	nop
	mtc0	$zero, $9, 0
	mtc0	$zero, $11, 0
	ehb
	lui	$t0, 0x8180		# two lines at the link address
	addiu	$t1, $t0, 64
1:	cache	0x15, 0($t0)
	addiu	$t0, $t0, 32
	bne	$t0, $t1, 1b
	 cache	0x10, -32($t0)
	sync
	lui	$t3, 0x8006		# copy 0x200 bytes to 0x81800000
	lui	$t4, 0x8180
	li	$t5, 0x80
2:	lw	$t7, 0($t3)
	sw	$t7, 0($t4)
	addiu	$t3, $t3, 4
	addiu	$t5, $t5, -1
	bnez	$t5, 2b
	 addiu	$t4, $t4, 4
	lui	$t0, 0x8180
	ori	$t0, $t0, %lo(relocated)
	jr	$t0
	 nop
	.org	0x100
relocated:
	lui	$t2, 0x8180
	cache	0x15, 0x60($t2)
	sync
spin:	b	spin
	 nop
	.org	0x200
