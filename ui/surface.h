// The drawing target: a view of premultiplied 32-bit pixels (the layered
// window's DIB, or a test's buffer).
#pragma once

#include <windows.h>

#include <cstdint>

#include "ui/bitmap.h"
#include "ui/picture.h"

namespace ui {

class Surface {
public:
    Surface(uint32_t* pixels, int width, int height) : pixels_(pixels), width_(width), height_(height) {}

    int Width() const { return width_; }
    int Height() const { return height_; }
    uint32_t Pixel(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }

    void Clear();
    // Copies a bitmap of the surface's size; clears when the sizes differ.
    void CopyFrom(const Bitmap& bitmap);
    void CopyFrom(const Picture& picture);
    // Source-over of a premultiplied bitmap at x, y, scaled by opacity.
    void DrawBitmap(const Bitmap& bitmap, int x, int y, uint8_t opacity = 255);
    void DrawPicture(const Picture& picture, int x, int y, uint8_t opacity = 255);
    // Source-over of a colour (straight ARGB) through a coverage mask.
    void DrawMask(const CoverageMask& mask, int x, int y, uint32_t argb, uint8_t opacity, const RECT* clip = nullptr);
    // Source-over of a colour (straight ARGB) over a rectangle.
    void FillRect(const RECT& rect, uint32_t argb, const RECT* clip = nullptr);

private:
    RECT Clip(RECT rect, const RECT* clip) const;

    uint32_t* pixels_;
    int width_;
    int height_;
};

}  // namespace ui
