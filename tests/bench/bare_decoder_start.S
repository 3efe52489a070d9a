/* Entry of the bare decoder program, linked and loaded at 0x81800000.
 *
 * The host leaves the stream's address in a0, its length in a1, the output
 * address in a2 and the probability workspace's address in a3; they go to
 * bare_decode untouched.  bare_decode halts by spinning in place.
 */
	.set	noreorder
	.set	mips32r2

	.section .text.bare_decoder_start, "ax", @progbits
	.globl	bare_decoder_start
	.ent	bare_decoder_start
bare_decoder_start:
	# 16 bytes below the top: the callee's argument save area.
	la	$sp, bare_decoder_stack_top - 16
	la	$t0, bare_decode
	jr	$t0
	 nop
	.end	bare_decoder_start
