// PNG images held in memory, decoded into premultiplied bitmaps.
#pragma once

#include <string_view>

#include "ui/bitmap.h"

namespace ui {

// False (out untouched) when the data is not a PNG that libpng can read.
bool DecodePng(std::string_view data, Bitmap& out);

// Area-averaged resampling to another size; a copy when the size is the same.
Bitmap ScaleBitmap(const Bitmap& source, int width, int height);

}  // namespace ui
