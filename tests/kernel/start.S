/* Entry of the test kernel, linked at 0x80060000 and entered there by the
 * loader.  It records what the loader handed over and prints it. */
	.set	noreorder
	.set	mips32r2

	.section .text.kernel_start, "ax", @progbits
	.globl	kernel_start
	.ent	kernel_start
kernel_start:
	b	1f
	 nop
	.ascii	"KVTK"
	.globl	kernel_image_size
kernel_image_size:
	.word	0			# total image size, patched by make-test-kernel
1:	mfc0	$t0, $12, 0		# Status as the loader left it
	mfc0	$t1, $16, 0		# Config as the loader left it
	move	$t2, $sp		# sp as the loader left it
	move	$t3, $ra		# ra as the loader left it, before jal
	addiu	$sp, $sp, -32
	sw	$t2, 16($sp)		# arguments 5..8 of kernel_main
	sw	$t3, 20($sp)
	sw	$t0, 24($sp)
	jal	kernel_main		# a0..a3 pass through untouched
	 sw	$t1, 28($sp)
2:	b	2b			# done: halt in place
	 nop
	.end	kernel_start
