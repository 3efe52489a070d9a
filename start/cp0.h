/* Coprocessor-0 registers, fields and cache operations of the MIPS32r2
 * core, for the start-up's assembly and for the code that checks it.
 * Register operands are written "$reg, sel" so that mtc0/mfc0 take them
 * directly. */
#ifndef KORVANE_START_CP0_H
#define KORVANE_START_CP0_H

#define CP0_COUNT   $9, 0
#define CP0_COMPARE $11, 0
#define CP0_STATUS  $12, 0
#define CP0_CAUSE   $13, 0
#define CP0_CONFIG  $16, 0
#define CP0_WATCHLO $18, 0
#define CP0_WATCHHI $19, 0

/* Status fields. */
#define ST_IE  0x00000001
#define ST_EXL 0x00000002
#define ST_ERL 0x00000004
#define ST_KSU 0x00000018
#define ST_CU0 0x10000000

/* Config.K0: cache mode of kseg0, bits 2..0. */
#define CONF_K0_SHIFT 0
#define CONF_K0_BITS 3
#define CONF_CM_UNCACHED 2
#define CONF_CM_CACHABLE_NONCOHERENT 3

/* Cache operations on one line, addressed by virtual address. */
#define Hit_Invalidate_I    0x10
#define Hit_Writeback_Inv_D 0x15

#endif
