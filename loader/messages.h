// Texts of the main sequence, in the image's texts block.
#pragma once

#include "image/texts.h"

LOADER_TEXT_DECLARE(text_banner);
LOADER_TEXT_DECLARE(text_attribution);
LOADER_TEXT_DECLARE(text_bad_properties);
LOADER_TEXT_DECLARE(text_decompressing);
LOADER_TEXT_DECLARE(text_done);
LOADER_TEXT_DECLARE(text_failed);
LOADER_TEXT_DECLARE(text_data_error);
LOADER_TEXT_DECLARE(text_halted);
LOADER_TEXT_DECLARE(text_starting);
