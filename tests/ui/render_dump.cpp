/*
 * Blends each premultiplied pixel over an opaque ground of 8-pixel squares, then passes the
 * finished buffer to libpng's simplified writer, whose success becomes the return value.
 */
#include "render_dump.h"

#include <png.h>

bool SaveRenderPng(const std::string& path, const std::vector<uint32_t>& premultiplied, int width, int height) {
    std::vector<uint32_t> opaque(premultiplied.size());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t p = premultiplied[static_cast<size_t>(y) * width + x];
            uint32_t ground = ((x / 8 + y / 8) % 2) ? 0xC0 : 0xA0;
            uint32_t inv = 255 - (p >> 24);
            // Only the ground is weighted, as the pixel already carries its alpha; 127 rounds to
            // nearest. Alpha 0x80 over 0xC0 adds (192 * 127 + 127) / 255 = 96.
            auto channel = [&](int shift) { return ((p >> shift) & 0xFF) + (ground * inv + 127) / 255; };
            opaque[static_cast<size_t>(y) * width + x] =
                0xFF000000u | (channel(16) << 16) | (channel(8) << 8) | channel(0);
        }
    }
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_BGRA;
    return png_image_write_to_file(&image, path.c_str(), 0, opaque.data(), 0, nullptr) != 0;
}
