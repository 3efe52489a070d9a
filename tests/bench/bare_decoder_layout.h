// Where the bare decoder program and its input live on the board.  Shared by
// the program (cross build) and korvane-bench (host), which writes the
// stream into RAM and passes the addresses in a0..a3.
#pragma once

// The program is linked and loaded here, like the relocated loader.
#define BARE_DECODER_ADDR 0x81800000
// The stream is placed here by the host, behind the program and its stack.
#define BARE_DECODER_STREAM_ADDR 0x81900000
// Size of the program's own stack, the loader's stack size.
#define BARE_DECODER_STACK_SIZE 0x2000
