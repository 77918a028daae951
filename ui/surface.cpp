#include "ui/surface.h"

#include <algorithm>
#include <cstring>

namespace ui {

namespace {

inline uint32_t Scale(uint32_t channel, uint32_t factor) { return (channel * factor + 127) / 255; }

// Premultiplied source over premultiplied destination.
inline uint32_t Over(uint32_t src, uint32_t dst) {
    uint32_t sa = src >> 24;
    if (sa == 255) return src;
    if (src == 0) return dst;
    uint32_t inv = 255 - sa;
    uint32_t a = sa + Scale(dst >> 24, inv);
    uint32_t r = ((src >> 16) & 0xFF) + Scale((dst >> 16) & 0xFF, inv);
    uint32_t g = ((src >> 8) & 0xFF) + Scale((dst >> 8) & 0xFF, inv);
    uint32_t b = (src & 0xFF) + Scale(dst & 0xFF, inv);
    return (a << 24) | (std::min(r, 255u) << 16) | (std::min(g, 255u) << 8) | std::min(b, 255u);
}

// A premultiplied pixel scaled by a factor of 0..255.
inline uint32_t Fade(uint32_t p, uint32_t factor) {
    if (factor == 255) return p;
    return (Scale(p >> 24, factor) << 24) | (Scale((p >> 16) & 0xFF, factor) << 16) |
           (Scale((p >> 8) & 0xFF, factor) << 8) | Scale(p & 0xFF, factor);
}

}  // namespace

uint32_t Premultiply(uint32_t argb) { return Fade(argb | 0xFF000000u, argb >> 24); }

void Surface::Clear() { std::memset(pixels_, 0, static_cast<size_t>(width_) * height_ * sizeof(uint32_t)); }

void Surface::CopyFrom(const Bitmap& bitmap) {
    if (bitmap.width != width_ || bitmap.height != height_) {
        Clear();
        return;
    }
    std::memcpy(pixels_, bitmap.pixels.data(), bitmap.pixels.size() * sizeof(uint32_t));
}

RECT Surface::Clip(RECT rect, const RECT* clip) const {
    rect.left = std::max<LONG>(rect.left, 0);
    rect.top = std::max<LONG>(rect.top, 0);
    rect.right = std::min<LONG>(rect.right, width_);
    rect.bottom = std::min<LONG>(rect.bottom, height_);
    if (clip) {
        rect.left = std::max(rect.left, clip->left);
        rect.top = std::max(rect.top, clip->top);
        rect.right = std::min(rect.right, clip->right);
        rect.bottom = std::min(rect.bottom, clip->bottom);
    }
    return rect;
}

void Surface::DrawBitmap(const Bitmap& bitmap, int x, int y, uint8_t opacity) {
    if (bitmap.Empty() || opacity == 0) return;
    RECT area = Clip({x, y, x + bitmap.width, y + bitmap.height}, nullptr);
    for (int row = area.top; row < area.bottom; ++row) {
        const uint32_t* src = &bitmap.pixels[static_cast<size_t>(row - y) * bitmap.width];
        uint32_t* dst = pixels_ + static_cast<size_t>(row) * width_;
        for (int col = area.left; col < area.right; ++col) dst[col] = Over(Fade(src[col - x], opacity), dst[col]);
    }
}

void Surface::DrawMask(const CoverageMask& mask, int x, int y, uint32_t argb, uint8_t opacity, const RECT* clip) {
    if (mask.Empty()) return;
    const uint32_t alpha = Scale(argb >> 24, opacity);
    if (alpha == 0) return;
    const uint32_t solid = Premultiply((argb & 0x00FFFFFFu) | (alpha << 24));
    RECT area = Clip({x, y, x + mask.width, y + mask.height}, clip);
    for (int row = area.top; row < area.bottom; ++row) {
        const uint8_t* cover = &mask.alpha[static_cast<size_t>(row - y) * mask.width];
        uint32_t* dst = pixels_ + static_cast<size_t>(row) * width_;
        for (int col = area.left; col < area.right; ++col) {
            uint8_t c = cover[col - x];
            if (c) dst[col] = Over(Fade(solid, c), dst[col]);
        }
    }
}

void Surface::FillRect(const RECT& rect, uint32_t argb, const RECT* clip) {
    const uint32_t solid = Premultiply(argb);
    RECT area = Clip(rect, clip);
    for (int row = area.top; row < area.bottom; ++row) {
        uint32_t* dst = pixels_ + static_cast<size_t>(row) * width_;
        for (int col = area.left; col < area.right; ++col) dst[col] = Over(solid, dst[col]);
    }
}

}  // namespace ui
