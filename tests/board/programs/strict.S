# A miniature loader for strict mode: the start-up copies the image (0x620
# bytes: code, then a stream header at 0x600) to 0x81800000 and enters
# loader_run there, which runs case a0 at 0x81800100 + 0x40 * a0: one access
# each, then a spin.  Cases 14 and 15 act in the start-up instead.  The test
# gives the board the matching map:
#   link 81800000, stream 81800600..8180061d, variables 81800620..81800640,
#   stack top and workspace 81802640, loader_run 818000e0.
	.set	noreorder
	.set	mips32r2
	.text
	.globl	_start
_start:
	li	$t0, 14
	bne	$a0, $t0, 1f
	 li	$t0, 15
	lui	$t1, 0x8180
	sw	$zero, 0x2000($t1)	# 14: the stack, before loader_run
1:	bne	$a0, $t0, 2f
	 nop
	lui	$t1, 0x8006
	sw	$zero, 0x800($t1)	# 15: the kernel output region, before loader_run
2:	lui	$t1, 0x8006
	lui	$t2, 0x8180
	li	$t3, 0x620 / 4
3:	lw	$t4, 0($t1)
	sw	$t4, 0($t2)
	addiu	$t1, $t1, 4
	addiu	$t3, $t3, -1
	bnez	$t3, 3b
	 addiu	$t2, $t2, 4
	lui	$t2, 0x8180
	sw	$zero, 0x620($t2)	# two of the variables
	sw	$zero, 0x63c($t2)
	lui	$sp, 0x8180
	ori	$sp, $sp, 0x2630
	lui	$t9, 0x8180
	ori	$t9, $t9, 0xe0
	jr	$t9
	 nop

	.org	0xe0
loader_run:
	sll	$t0, $a0, 6
	lui	$t1, 0x8180
	addu	$t0, $t0, $t1
	addiu	$t0, $t0, 0x100
	jr	$t0
	 nop
spin:	b	spin
	 nop

	.macro	done
	b	spin
	 nop
	.endm

	.org	0x100			# 0: only what the loader owns
	lui	$t1, 0x8006
	sb	$zero, 0($t1)		# the kernel's first byte, then read back
	lbu	$t2, 0($t1)
	sw	$zero, 0xffc($t1)	# its last word (kernel_size 0x1000)
	lui	$t3, 0xa006
	sb	$zero, 1($t3)		# through kseg1
	lui	$t1, 0x8180
	lbu	$t2, 0x61c($t1)		# the stream's last byte
	lw	$t2, 0x620($t1)		# a variable
	sw	$t2, 0x2630($t1)	# the stack
	sw	$t2, 0x2640($t1)	# the workspace's first word...
	lui	$t1, 0x8181
	sw	$t2, -0x5cec($t1)	# ...and its last (ends at 8180a318)
	lw	$t2, -0x5cec($t1)
	done

	.org	0x140			# 1: write below the kernel
	lui	$t1, 0x8006
	sw	$zero, -4($t1)
	done
	.org	0x180			# 2: write at the kernel's end
	lui	$t1, 0x8006
	sh	$zero, 0x1000($t1)
	done
	.org	0x1c0			# 3: write into the relocated copy
	lui	$t1, 0x8180
	sw	$zero, 0x10($t1)
	done
	.org	0x200			# 4: write into the fill behind the stream
	lui	$t1, 0x8180
	sb	$zero, 0x61d($t1)
	done
	.org	0x240			# 5: write beyond the workspace
	lui	$t1, 0x8181
	sw	$zero, -0x5ce8($t1)
	done
	.org	0x280			# 6: write far up in RAM
	lui	$t1, 0x8300
	sw	$zero, 0($t1)
	done
	.org	0x2c0			# 7: read above the kernel bytes written
	lui	$t1, 0x8006
	sb	$zero, 0($t1)
	lbu	$t2, 0($t1)
	lbu	$t2, 1($t1)
	done
	.org	0x300			# 8: read of the loaded copy before any kernel byte
	lui	$t1, 0x8006
	lw	$t2, 0x100($t1)
	done
	.org	0x340			# 9: read behind the stream's end
	lui	$t1, 0x8180
	lbu	$t2, 0x61d($t1)
	done
	.org	0x380			# 10: read below the kernel
	lui	$t1, 0x8000
	lw	$t2, 0x1000($t1)
	done
	.org	0x3c0			# 11: write below the kernel through kseg1
	lui	$t1, 0xa006
	sw	$zero, -4($t1)
	done
	.org	0x400			# 12: run the loaded copy again
	lui	$t1, 0x8006
	ori	$t1, $t1, 0xf8
	jr	$t1
	 nop
	.org	0x440			# 13: a kernel that stores below itself, and the hand-off
	lui	$t1, 0x8006
	lui	$t3, 0xad49		# sw $t1, 0($t2)
	sw	$t3, 0($t1)
	lui	$t3, 0x1000
	ori	$t3, $t3, 0xffff	# b .
	sw	$t3, 4($t1)
	sw	$zero, 8($t1)		# nop
	lui	$t2, 0x8000
	jr	$t1
	 ori	$t2, $t2, 0x100

	.org	0x480			# 14 and 15 acted in the start-up
	done
	.org	0x4c0
	done

	.org	0x500			# 16: unaligned loads count only the bytes they take
	lui	$t1, 0x8180
	lwr	$t2, 0x61c($t1)		# 8180061c
	lwl	$t2, 0x619($t1)		# 81800619..8180061b
	lwl	$t2, 0x61c($t1)		# 8180061c..8180061f: past the stream's end
	done
	.org	0x540			# 17: and unaligned stores the bytes they give
	lui	$t1, 0x8006
	swl	$zero, 0xffe($t1)	# 80060ffe..80060fff: the kernel's last bytes
	swr	$zero, 0x1000($t1)	# 80061000: beyond the kernel
	done

	.org	0x600			# the stream: lc 1 lp 2 pb 2, kernel_size 0x1000
	.byte	0x6d, 0, 0, 0x80, 0, 0x00, 0x10, 0, 0, 0, 0, 0, 0
	.byte	0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15
	.org	0x620
