/*
 * Blends bitmaps, pictures, masks and plain colours into a 32-bit pixel buffer that the caller
 * supplies. Each drawing call clips its area to the buffer, then goes row by row, scales the
 * premultiplied source by opacity or coverage and lays it over what is there. Straight colours are
 * premultiplied once, before the loops. Copying replaces pixels instead of blending them. Later
 * calls cover earlier ones, so call order is stacking order.
 */
#include "ui/surface.h"

#include <algorithm>
#include <cstring>

namespace ui {

namespace {

inline uint32_t Scale(uint32_t channel, uint32_t factor) { return (channel * factor + 127) / 255; }

// Two channels at once (0x00XX00YY), each times factor / 255, rounded: the
// same results as Scale.
inline uint32_t ScalePair(uint32_t pair, uint32_t factor) {
    // A lane reaches at most 255 * 255 + 128 = 65153, which fits its 16 bits, so the low channel
    // never spills into the high one. Adding t >> 8 before the final shift divides by 255 rather
    // than 256: 200 * 128 + 128 = 25728, plus 100, shifted gives 100.
    uint32_t t = pair * factor + 0x00800080u;
    return ((t + ((t >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
}

// A premultiplied pixel scaled by a factor of 0..255.
inline uint32_t Fade(uint32_t p, uint32_t factor) {
    if (factor == 255) return p;
    // Alpha is scaled along with the colours, so the result is still premultiplied.
    return ScalePair(p & 0x00FF00FFu, factor) | (ScalePair((p >> 8) & 0x00FF00FFu, factor) << 8);
}

// Premultiplied source over premultiplied destination. No channel carries
// over: a premultiplied channel never exceeds its alpha.
inline uint32_t Over(uint32_t src, uint32_t dst) {
    uint32_t sa = src >> 24;
    if (sa == 255) return src;
    if (src == 0) return dst;
    // Half-transparent red 0x80800000 over white 0xFFFFFFFF: white fades by 127 to 0x7F7F7F7F and
    // the sum is 0xFFFF7F7F.
    return src + Fade(dst, 255 - sa);
}

}  // namespace

// Alpha is set to 255 first so that fading by the real alpha restores it; otherwise it would be
// multiplied by itself. 0x80FF0000 becomes 0x80800000.
uint32_t Premultiply(uint32_t argb) { return Fade(argb | 0xFF000000u, argb >> 24); }

void Surface::Clear() { std::memset(pixels_, 0, static_cast<size_t>(width_) * height_ * sizeof(uint32_t)); }

void Surface::CopyFrom(const Bitmap& bitmap) {
    if (bitmap.width != width_ || bitmap.height != height_) {
        Clear();
        return;
    }
    // The byte count comes from the bitmap's vector, so that must hold exactly width * height
    // pixels, in rows without gaps like the surface's.
    std::memcpy(pixels_, bitmap.pixels.data(), bitmap.pixels.size() * sizeof(uint32_t));
}

void Surface::CopyFrom(const Picture& picture) {
    if (const Bitmap* plain = picture.Plain()) return CopyFrom(*plain);
    if (picture.Width() != width_ || picture.Height() != height_) {
        Clear();
        return;
    }
    // The buffer isn't cleared first: a pixel outside the runs would keep its old value.
    for (int y = 0; y < height_; ++y) {
        uint32_t* row = pixels_ + static_cast<size_t>(y) * width_;
        picture.ForEachRun(y, [row](int x, int count, const uint32_t* pixels, bool repeat) {
            if (repeat)
                std::fill(row + x, row + x + count, pixels[0]);
            else
                std::copy(pixels, pixels + count, row + x);
        });
    }
}

// The clip rectangle is in surface coordinates. Without overlap the result is inverted, such as
// left 120 and right 100, and the callers' loops then do nothing.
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
        // Clipping keeps row at or below y, so the source row is never negative. With x = -3,
        // column 0 reads source pixel 3.
        const uint32_t* src = &bitmap.pixels[static_cast<size_t>(row - y) * bitmap.width];
        uint32_t* dst = pixels_ + static_cast<size_t>(row) * width_;
        for (int col = area.left; col < area.right; ++col) dst[col] = Over(Fade(src[col - x], opacity), dst[col]);
    }
}

void Surface::DrawPicture(const Picture& picture, int x, int y, uint8_t opacity) {
    if (const Bitmap* plain = picture.Plain()) return DrawBitmap(*plain, x, y, opacity);
    if (picture.Empty() || opacity == 0) return;
    RECT area = Clip({x, y, x + picture.Width(), y + picture.Height()}, nullptr);
    for (int row = area.top; row < area.bottom; ++row) {
        uint32_t* dst = pixels_ + static_cast<size_t>(row) * width_;
        picture.ForEachRun(row - y, [&](int runX, int count, const uint32_t* pixels, bool repeat) {
            // Runs are in picture coordinates. With x = -5, a run at 3 of 10 pixels covers columns
            // -2 to 8; clipped at 0, it starts reading at its pixel 2.
            const int from = std::max<int>(x + runX, area.left), to = std::min<int>(x + runX + count, area.right);
            if (from >= to) return;
            if (!repeat) {
                const uint32_t* src = pixels + (from - x - runX);
                for (int col = from; col < to; ++col) dst[col] = Over(Fade(*src++, opacity), dst[col]);
                return;
            }
            // One colour: clear runs cost nothing, opaque ones are a fill.
            const uint32_t src = Fade(pixels[0], opacity);
            if (src == 0) return;
            if (src >> 24 == 255) {
                std::fill(dst + from, dst + to, src);
                return;
            }
            for (int col = from; col < to; ++col) dst[col] = Over(src, dst[col]);
        });
    }
}

void Surface::DrawMask(const CoverageMask& mask, int x, int y, uint32_t argb, uint8_t opacity, const RECT* clip) {
    if (mask.Empty()) return;
    // Colour alpha and opacity are merged once, leaving one fade per pixel for the coverage: alpha
    // 128 at opacity 128 gives 64.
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
