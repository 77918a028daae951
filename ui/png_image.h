// PNG images held in memory, decoded into premultiplied bitmaps.
#pragma once

#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/bitmap.h"
#include "ui/picture.h"

namespace ui {

// False (out untouched) when the data is not a PNG that libpng can read.
bool DecodePng(std::string_view data, Bitmap& out);

// Area-averaged resampling to another size (linear between the two nearest
// pixels when enlarging); a copy when the size is the same.
Bitmap ScaleBitmap(const Bitmap& source, int width, int height);

// The image decoded and resampled as ScaleBitmap does, one picture per size
// in the order given. Each decoded row goes straight into every size, so a
// large image is never held whole; at its own size and with pack, it is kept
// as runs. False (out untouched) when the data is not a PNG that libpng can
// read.
bool DecodePngScaled(std::string_view data, std::span<const std::pair<int, int>> sizes, std::vector<Picture>& out,
                     bool pack = false);

}  // namespace ui
