/*
 * Draws the part of a fill image that a clockwise sweep has reached. Draw settles the empty and
 * full cases at once; otherwise it compares pixel angles with the sweep, copies the pixels inside,
 * fades those on the edge and draws the result. PrepareAngles supplies the angles and radii and
 * recomputes them only when the fill's size changes.
 */
#include "ui/progress_ring.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

constexpr double kTwoPi = 6.283185307179586;

}  // namespace

void ProgressRing::PrepareAngles(int width, int height) {
    if (width == width_ && height == height_) return;
    width_ = width;
    height_ = height;
    angle_.resize(static_cast<size_t>(width) * height);
    radius_.resize(angle_.size());
    const double cx = width / 2.0, cy = height / 2.0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            // Swapped arguments and a negated y start the angle at the top: a pixel straight right
            // of the centre gets pi/2.
            double a = std::atan2(dx, -dy);
            if (a < 0) a += kTwoPi;
            angle_[static_cast<size_t>(y) * width + x] = static_cast<float>(a);
            radius_[static_cast<size_t>(y) * width + x] = static_cast<float>(std::hypot(dx, dy));
        }
    }
}

void ProgressRing::Draw(Surface& surface, const Bitmap& fill, int x, int y, double fraction) {
    if (fill.Empty() || fraction <= 0) return;
    if (fraction >= 1) {
        surface.DrawBitmap(fill, x, y);
        return;
    }
    PrepareAngles(fill.width, fill.height);
    const double sweep = fraction * kTwoPi;
    Bitmap part;
    part.width = fill.width;
    part.height = fill.height;
    part.pixels.assign(fill.pixels.size(), 0);
    for (size_t i = 0; i < fill.pixels.size(); ++i) {
        uint32_t p = fill.pixels[i];
        // 1 / radius radians is one pixel of arc; the max avoids dividing by zero at the centre.
        if (!p || angle_[i] >= sweep + 1.0 / std::max(1.0f, radius_[i])) continue;
        // Coverage across the leading edge, measured along the arc in pixels.
        double cover = std::clamp((sweep - angle_[i]) * radius_[i] + 0.5, 0.0, 1.0);
        if (cover >= 1) {
            part.pixels[i] = p;
        } else if (cover > 0) {
            uint32_t f = static_cast<uint32_t>(std::lround(cover * 255));
            // Alpha takes the same factor as the colours, which keeps the pixel premultiplied.
            auto scale = [f](uint32_t c) { return (c * f + 127) / 255; };
            part.pixels[i] = (scale(p >> 24) << 24) | (scale((p >> 16) & 0xFF) << 16) | (scale((p >> 8) & 0xFF) << 8) |
                             scale(p & 0xFF);
        }
    }
    surface.DrawBitmap(part, x, y);
}

}  // namespace ui
