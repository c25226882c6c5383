#pragma once
// pixelprobe's own picture set: 64 slots of 128 x 64 test pictures (0: checkerboard of
// 8 x 8 squares, top-left clear; 1: checkerboard of 2 x 2 squares, top-left set; 2: three
// concentric oval rings; 3 to 63 empty).
#include "gfx/Fonts.h"

namespace pixelprobe {
extern const sFont BitMapsFont;
}
