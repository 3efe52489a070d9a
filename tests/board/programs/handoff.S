# Comes back to its own first byte once from low code (not a hand-off), then
# copies its relocated part to 0x81800100 and jumps from there to 0x80060000
# (the hand-off); entered again it spins as the "kernel".
	.set	noreorder
	.set	mips32r2
	.text
	.globl	_start
_start:
	lui	$t0, 0x8010
	lw	$t1, 0($t0)
	li	$t2, 0x4b45524e
	beq	$t1, $t2, kernel	# third arrival: the kernel
	 nop
	lw	$t1, 4($t0)
	beq	$t1, $t2, 1f		# second arrival: relocate
	 nop
	sw	$t2, 4($t0)
	j	_start			# first arrival: back to the start from below
	 nop
1:	sw	$t2, 0($t0)
	lui	$t3, %hi(reloc)
	addiu	$t3, $t3, %lo(reloc)
	lui	$t4, 0x8180
	ori	$t4, $t4, 0x100
	move	$t6, $t4
	li	$t5, 8
2:	lw	$t7, 0($t3)
	sw	$t7, 0($t4)
	addiu	$t3, $t3, 4
	addiu	$t5, $t5, -1
	bnez	$t5, 2b
	 addiu	$t4, $t4, 4
	jr	$t6
	 nop
	.org	0x80
kernel:	b	kernel
	 nop
	.org	0x100
reloc:	lui	$sp, 0x81e1
	ori	$sp, $sp, 0x5330
	lui	$t0, 0x8006
	jr	$t0
	 nop
	nop
	nop
	nop
