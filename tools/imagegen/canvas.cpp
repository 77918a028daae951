/*
 * Draws antialiased shapes into a float pixel buffer and saves the result as PNG or icon files. A
 * shape is a function giving the signed distance from a point to its edge, negative inside, so
 * shapes combine by taking the minimum, maximum or negation of distances. Fill samples that
 * function at pixel centres and blends paint into premultiplied RGBA floats. Rgba then turns the
 * buffer into straight 8-bit RGBA, the layout that WritePng and WriteIcon take.
 */
#include "canvas.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>

namespace imagegen {

// Takes 0xAARRGGBB and gives straight, not premultiplied, components: 0x80FF0000 becomes red 1,
// green and blue 0, alpha 128/255, about 0.5.
Color Argb(uint32_t argb) {
    return {((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f,
            ((argb >> 24) & 0xFF) / 255.0f};
}

Color WithAlpha(Color c, float alpha) {
    c.a = alpha;
    return c;
}

// Each channel moves independently, without weighting colour by alpha. Values of t outside 0 to 1
// give an end colour rather than one beyond it.
Color Mix(Color a, Color b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

Distance RoundRect(float l, float t, float r, float b, float radius) {
    return RoundRect4(l, t, r, b, radius, radius, radius, radius);
}

Distance RoundRect4(float l, float t, float r, float b, float topLeft, float topRight, float bottomRight,
                    float bottomLeft) {
    // The closure holds copies of the parameters, so the shape can outlive the call that made it.
    return [=](float x, float y) {
        float cx = (l + r) / 2, cy = (t + b) / 2;
        // The quadrant around the centre picks the corner radius; y grows downwards, so a smaller
        // y means a top corner.
        float radius = x < cx ? (y < cy ? topLeft : bottomLeft) : (y < cy ? topRight : bottomRight);
        // The rectangle is shrunk by the radius, measured against, then grown back by subtracting
        // it. For 0,0,10,10 with radius 2, the point (10, 5) has hx = 3, qx = 2 and qy = -3,
        // giving 2 + 0 - 2 = 0, exactly on the edge.
        float hx = (r - l) / 2 - radius, hy = (b - t) / 2 - radius;
        float qx = std::fabs(x - cx) - hx, qy = std::fabs(y - cy) - hy;
        float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
        return outside + std::min(std::max(qx, qy), 0.0f) - radius;
    };
}

Distance Circle(float cx, float cy, float r) {
    return [=](float x, float y) { return std::hypot(x - cx, y - cy) - r; };
}

Distance Ring(float cx, float cy, float outer, float inner) {
    return [=](float x, float y) {
        float d = std::hypot(x - cx, y - cy);
        // Positive both beyond the outer circle and within the hole. With outer 10 and inner 6, a
        // point 8 from the centre gives -2, and one 3 from it gives 3.
        return std::max(d - outer, inner - d);
    };
}

namespace {

float SegmentDistance(float x, float y, float ax, float ay, float bx, float by) {
    float px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
    float len2 = dx * dx + dy * dy;
    // The projection is clamped so that points past an end measure to that end: from (13, 4) to
    // the segment (0, 0)-(10, 0), h goes from 1.3 to 1 and the distance is 5. A zero-length
    // segment is treated as a point, avoiding a division by zero.
    float h = len2 > 0 ? std::clamp((px * dx + py * dy) / len2, 0.0f, 1.0f) : 0.0f;
    return std::hypot(px - dx * h, py - dy * h);
}

}  // namespace

Distance Segment(float ax, float ay, float bx, float by, float halfWidth) {
    return [=](float x, float y) { return SegmentDistance(x, y, ax, ay, bx, by) - halfWidth; };
}

// Coordinates come as x, y pairs, and the outline closes itself. The closure takes ownership of
// the list; an empty one yields a huge positive distance, so nothing is drawn.
Distance Polygon(std::vector<float> xy) {
    return [xy = std::move(xy)](float x, float y) {
        size_t n = xy.size() / 2;
        float best = 1e30f;
        bool inside = false;
        // j trails i by one and starts at the last vertex, which supplies the closing edge.
        for (size_t i = 0, j = n - 1; i < n; j = i++) {
            float xi = xy[2 * i], yi = xy[2 * i + 1], xj = xy[2 * j], yj = xy[2 * j + 1];
            best = std::min(best, SegmentDistance(x, y, xj, yj, xi, yi));
            // Even-odd test: each edge crossed by a ray towards larger x flips the state. The
            // first condition also guarantees yi and yj differ, so the division is sound, and it
            // counts a vertex shared by two edges consistently.
            if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
        }
        return inside ? -best : best;
    };
}

// Taking the absolute distance leaves a band on both sides of the outline, 2 * halfWidth wide in
// total, and makes the deep interior count as outside.
Distance Stroke(Distance shape, float halfWidth) {
    return [=](float x, float y) { return std::fabs(shape(x, y)) - halfWidth; };
}

Distance Union(Distance a, Distance b) {
    return [=](float x, float y) { return std::min(a(x, y), b(x, y)); };
}

// The sign is right, but the size can fall short of the true distance near corners: for x <= 0 and
// y <= 0, the point (3, 4) gives 4, not 5.
Distance Intersect(Distance a, Distance b) {
    return [=](float x, float y) { return std::max(a(x, y), b(x, y)); };
}

Distance Subtract(Distance a, Distance b) {
    return [=](float x, float y) { return std::max(a(x, y), -b(x, y)); };
}

// The inside is where nx * x + ny * y is below offset. Dividing by the length means the normal
// need not be a unit vector: with (3, 4) and offset 10, the origin is at -2.
Distance HalfPlane(float nx, float ny, float offset) {
    float len = std::hypot(nx, ny);
    return [=](float x, float y) { return (nx * x + ny * y - offset) / len; };
}

// The buffer starts fully transparent. Widening before the multiplication keeps the element count
// from overflowing int.
Canvas::Canvas(int width, int height)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height * 4, 0.0f) {}

// The bounds limit the pixels visited, and so also cut off any part of the shape beyond them. They
// are rounded outwards and clipped to the canvas, so a box entirely off it draws nothing.
void Canvas::Fill(const Distance& shape, const Paint& paint, const Box* bounds, float opacity) {
    int x0 = 0, y0 = 0, x1 = width_, y1 = height_;
    if (bounds) {
        x0 = std::max(0, static_cast<int>(std::floor(bounds->left)));
        y0 = std::max(0, static_cast<int>(std::floor(bounds->top)));
        x1 = std::min(width_, static_cast<int>(std::ceil(bounds->right)));
        y1 = std::min(height_, static_cast<int>(std::ceil(bounds->bottom)));
    }
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            float px = x + 0.5f, py = y + 0.5f;
            // Coverage ramps over one pixel across the edge: distance 0 gives half, 0.5 inside
            // gives full and 0.5 outside gives none.
            float coverage = std::clamp(0.5f - shape(px, py), 0.0f, 1.0f);
            if (coverage <= 0) continue;
            Color c = paint(px, py);
            float a = c.a * coverage * opacity;
            float* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
            // Source-over blending on premultiplied values. Half-opaque red over opaque blue gives
            // (0.5, 0, 0.5) with alpha 1.
            p[0] = c.r * a + p[0] * (1 - a);
            p[1] = c.g * a + p[1] * (1 - a);
            p[2] = c.b * a + p[2] * (1 - a);
            p[3] = a + p[3] * (1 - a);
        }
    }
}

void Canvas::Fill(const Distance& shape, Color color, const Box* bounds, float opacity) {
    Fill(
        shape, [color](float, float) { return color; }, bounds, opacity);
}

// Replaces the pixel instead of blending, premultiplying to match what Fill stores. The
// coordinates are not checked, so they must lie on the canvas.
void Canvas::Set(int x, int y, Color c) {
    float* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
    p[0] = c.r * c.a;
    p[1] = c.g * c.a;
    p[2] = c.b * c.a;
    p[3] = c.a;
}

std::vector<uint8_t> Canvas::Rgba() const {
    std::vector<uint8_t> out(pixels_.size());
    for (size_t i = 0; i < pixels_.size(); i += 4) {
        float a = std::clamp(pixels_[i + 3], 0.0f, 1.0f);
        uint8_t alpha = static_cast<uint8_t>(std::lround(a * 255));
        out[i + 3] = alpha;
        for (int c = 0; c < 3; ++c) {
            // Undoes the premultiplication with the unrounded alpha. Where alpha rounds to 0 the
            // colour is zeroed too, so invisible pixels are all identical and take a single
            // palette entry.
            float straight = alpha ? pixels_[i + c] / a : 0.0f;
            out[i + c] = alpha ? static_cast<uint8_t>(std::lround(std::clamp(straight, 0.0f, 1.0f) * 255)) : 0;
        }
    }
    return out;
}

namespace {

// The image's colours as a palette and an index per pixel, when it has no
// more than 256 of them. Translucent colours come first, so the transparency
// table ends at the last of them.
bool MakePalette(const std::vector<uint8_t>& rgba, std::vector<png_color>& colors, std::vector<png_byte>& alphas,
                 std::vector<png_byte>& indices) {
    std::map<uint32_t, int> index;
    for (size_t i = 0; i < rgba.size(); i += 4) {
        const uint32_t c = rgba[i] | rgba[i + 1] << 8 | rgba[i + 2] << 16 | static_cast<uint32_t>(rgba[i + 3]) << 24;
        // Gives up at the 257th distinct colour, before the output vectors are touched, so on
        // false they are still as the caller passed them.
        if (index.emplace(c, 0).second && index.size() > 256) return false;
    }
    std::vector<uint32_t> order;
    for (const auto& [c, unused] : index) order.push_back(c);
    // The map yields colours in ascending order and a stable partition keeps that order within
    // each group, so the same pixels give the same palette.
    std::stable_partition(order.begin(), order.end(), [](uint32_t c) { return (c >> 24) != 0xFF; });
    for (size_t k = 0; k < order.size(); ++k) {
        const uint32_t c = order[k];
        index[c] = static_cast<int>(k);
        colors.push_back({static_cast<png_byte>(c), static_cast<png_byte>(c >> 8), static_cast<png_byte>(c >> 16)});
        if ((c >> 24) != 0xFF) alphas.push_back(static_cast<png_byte>(c >> 24));
    }
    for (size_t i = 0; i < rgba.size(); i += 4) {
        const uint32_t c = rgba[i] | rgba[i + 1] << 8 | rgba[i + 2] << 16 | static_cast<uint32_t>(rgba[i + 3]) << 24;
        indices.push_back(static_cast<png_byte>(index[c]));
    }
    return true;
}

bool ReadsBackAs(const std::string& path, const std::vector<uint8_t>& rgba) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // The format must be set before the size is computed and the read finished: it makes libpng
    // expand palette images to RGBA, so either encoding compares with the same bytes.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> decoded(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, decoded.data(), 0, nullptr)) return false;
    return decoded == rgba;
}

}  // namespace

bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba) {
    std::vector<png_color> colors;
    std::vector<png_byte> alphas, indices;
    const bool paletted = MakePalette(rgba, colors, alphas, indices);
    {
        // This block ends before the read-back so that closer has closed the file and flushed its
        // buffered bytes by then.
        FILE* file = std::fopen(path.c_str(), "wb");
        if (!file) return false;
        std::unique_ptr<FILE, int (*)(FILE*)> closer(file, std::fclose);
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png ? png_create_info_struct(png) : nullptr;
        if (!info) {
            png_destroy_write_struct(&png, nullptr);
            return false;
        }
        // libpng reports errors by jumping back here, so a failure in any later png call releases
        // both structs and returns false.
        if (setjmp(png_jmpbuf(png))) {
            png_destroy_write_struct(&png, &info);
            return false;
        }
        png_init_io(png, file);
        png_set_compression_level(png, 9);
        png_set_compression_mem_level(png, 9);
        // Unfiltered rows: the skin is flat shapes, which deflate takes as
        // repeats anyway, and the program reads them back fastest.
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
        png_set_IHDR(png, info, width, height, 8, paletted ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB_ALPHA,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        if (paletted) {
            png_set_PLTE(png, info, colors.data(), static_cast<int>(colors.size()));
            if (!alphas.empty()) png_set_tRNS(png, info, alphas.data(), static_cast<int>(alphas.size()), nullptr);
        }
        png_write_info(png, info);
        const size_t stride = paletted ? static_cast<size_t>(width) : static_cast<size_t>(width) * 4;
        const png_byte* rows = paletted ? indices.data() : rgba.data();
        for (int y = 0; y < height; ++y) png_write_row(png, rows + static_cast<size_t>(y) * stride);
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
    }
    // The encoding is ours to choose only while every pixel reads back the same.
    return ReadsBackAs(path, rgba);
}

namespace {

void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(v & 0xFF);
    out.push_back((v >> 8) & 0xFF);
}

// Little-endian, low half first: 0x12345678 is written as 78 56 34 12.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

}  // namespace

bool WriteIcon(const std::string& path, int size, const std::vector<uint8_t>& rgba) {
    // A DIB entry rather than an embedded PNG: every Windows version and Wine read it.
    const uint32_t maskStride = ((size + 31) / 32) * 4;
    std::vector<uint8_t> image;
    Put32(image, 40);
    Put32(image, size);
    Put32(image, size * 2);  // colour and mask together
    Put16(image, 1);
    Put16(image, 32);
    Put32(image, 0);
    Put32(image, size * size * 4 + maskStride * size);
    for (int i = 0; i < 4; ++i) Put32(image, 0);
    for (int y = size - 1; y >= 0; --y) {  // bottom-up
        for (int x = 0; x < size; ++x) {
            const uint8_t* p = &rgba[(static_cast<size_t>(y) * size + x) * 4];
            // The bitmap stores blue first, so red and blue trade places.
            image.insert(image.end(), {p[2], p[1], p[0], p[3]});
        }
    }
    for (int y = size - 1; y >= 0; --y) {
        std::vector<uint8_t> row(maskStride, 0);
        for (int x = 0; x < size; ++x) {
            // A set bit marks a fully transparent pixel, with the leftmost pixel in the highest
            // bit: x = 10 sets 0x20 in byte 1.
            if (rgba[(static_cast<size_t>(y) * size + x) * 4 + 3] == 0) row[x / 8] |= 0x80 >> (x % 8);
        }
        image.insert(image.end(), row.begin(), row.end());
    }
    std::vector<uint8_t> file;
    Put16(file, 0);
    Put16(file, 1);  // icon
    Put16(file, 1);  // one image
    // The directory has one byte per dimension, in which 0 stands for 256.
    file.push_back(size >= 256 ? 0 : size);
    file.push_back(size >= 256 ? 0 : size);
    file.push_back(0);
    file.push_back(0);
    Put16(file, 1);
    Put16(file, 32);
    Put32(file, static_cast<uint32_t>(image.size()));
    // Offset of the image data, just past the 6-byte header and the single 16-byte directory
    // entry.
    Put32(file, 6 + 16);
    file.insert(file.end(), image.begin(), image.end());
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    bool ok = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    // The close comes first in the condition so it happens even after a short write, and its own
    // result counts because buffered data may fail only then.
    return std::fclose(out) == 0 && ok;
}

}  // namespace imagegen
