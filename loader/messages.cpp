/*
 * Gives each main-sequence text its characters, with any line breaks written into the text itself.
 */
#include "loader/messages.h"

#include "image/texts.h"

LOADER_TEXT(text_banner, "\n\nKorvane kernel loader for AR7XXX/AR9XXX\n");
LOADER_TEXT(text_attribution, "LZMA format by Igor Pavlov, decoder by Korvane\n");
LOADER_TEXT(text_bad_properties, "Incorrect LZMA stream properties!\n");
// Ends without a newline, so text_done or text_failed can continue the line.
LOADER_TEXT(text_decompressing, "Decompressing kernel... ");
LOADER_TEXT(text_done, "done!\n");
LOADER_TEXT(text_failed, "failed, ");
LOADER_TEXT(text_data_error, "data error!\n");
LOADER_TEXT(text_halted, "\nSystem halted!\n");
LOADER_TEXT(text_starting, "Starting kernel at %08x...\n\n");
