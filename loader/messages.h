// Texts of the main sequence, in the image's texts block.
#pragma once

extern "C" {
extern const char text_banner[];
extern const char text_attribution[];
extern const char text_bad_properties[];
extern const char text_decompressing[];
extern const char text_done[];
extern const char text_failed[];
extern const char text_data_error[];
extern const char text_halted[];
extern const char text_starting[];
}
