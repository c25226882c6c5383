#pragma once
// pixelherald's own picture set: 64 slots (0: the boot picture, 128 x 64, the product
// logo with the product-line name in the upper left; 1: the logo alone, 51 x 30; 2 to 63
// empty).
#include "gfx/Fonts.h"

namespace pixelherald {
extern const sFont BitMapsFont;
}
