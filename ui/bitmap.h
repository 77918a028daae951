// Pixel buffers of the kit. Colours are 0xAARRGGBB words (BGRA in memory).
#pragma once

#include <cstdint>
#include <vector>

namespace ui {

// Premultiplied pixels, rows top-down.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    bool Empty() const { return width <= 0 || height <= 0; }
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Coverage 0..255 of a shape (text), rows top-down.
struct CoverageMask {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> alpha;

    bool Empty() const { return width <= 0 || height <= 0; }
};

// A straight ARGB colour as premultiplied.
uint32_t Premultiply(uint32_t argb);

}  // namespace ui
