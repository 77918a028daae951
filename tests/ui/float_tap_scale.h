// The kit's earlier resampler, kept as the tests' reference for the look: per
// destination pixel, every source pixel it covers weighed one by one in
// floats, across first, then down. The kit now sums whole rows and columns as
// integers and weighs them once, which may move a value that lies on a half
// by one step.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "ui/bitmap.h"

namespace reference {

struct Tap {
    int index;
    float weight;
};

inline std::vector<std::vector<Tap>> Taps(int sourceSize, int destSize) {
    std::vector<std::vector<Tap>> taps(static_cast<size_t>(destSize));
    const double scale = static_cast<double>(sourceSize) / destSize;
    for (int d = 0; d < destSize; ++d) {
        double begin = d * scale, end = (d + 1) * scale;
        if (scale < 1) {
            double centre = (d + 0.5) * scale - 0.5;
            int i = static_cast<int>(std::floor(centre));
            float f = static_cast<float>(centre - i);
            taps[d].push_back({std::clamp(i, 0, sourceSize - 1), 1 - f});
            taps[d].push_back({std::clamp(i + 1, 0, sourceSize - 1), f});
            continue;
        }
        for (int s = static_cast<int>(std::floor(begin)); s < std::min<double>(std::ceil(end), sourceSize); ++s) {
            double overlap = std::min<double>(end, s + 1) - std::max<double>(begin, s);
            if (overlap > 0) taps[d].push_back({s, static_cast<float>(overlap / scale)});
        }
    }
    return taps;
}

inline ui::Bitmap FloatTapScale(const ui::Bitmap& source, int width, int height) {
    if (source.width == width && source.height == height) return source;
    ui::Bitmap result;
    if (source.Empty() || width <= 0 || height <= 0) return result;
    const auto across = Taps(source.width, width);
    const auto down = Taps(source.height, height);
    std::vector<float> middle(static_cast<size_t>(width) * source.height * 4);
    for (int y = 0; y < source.height; ++y) {
        const uint32_t* row = &source.pixels[static_cast<size_t>(y) * source.width];
        float* out = &middle[static_cast<size_t>(y) * width * 4];
        for (int x = 0; x < width; ++x) {
            float sum[4] = {};
            for (const Tap& t : across[x]) {
                uint32_t p = row[t.index];
                for (int c = 0; c < 4; ++c) sum[c] += ((p >> (8 * c)) & 0xFF) * t.weight;
            }
            std::copy(sum, sum + 4, out + x * 4);
        }
    }
    result.width = width;
    result.height = height;
    result.pixels.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            float sum[4] = {};
            for (const Tap& t : down[y]) {
                const float* p = &middle[(static_cast<size_t>(t.index) * width + x) * 4];
                for (int c = 0; c < 4; ++c) sum[c] += p[c] * t.weight;
            }
            uint32_t a = static_cast<uint32_t>(std::clamp(std::lround(sum[3]), 0L, 255L));
            uint32_t pixel = a << 24;
            for (int c = 0; c < 3; ++c) {
                uint32_t v = static_cast<uint32_t>(std::clamp(std::lround(sum[c]), 0L, static_cast<long>(a)));
                pixel |= v << (8 * c);
            }
            result.pixels[static_cast<size_t>(y) * width + x] = pixel;
        }
    }
    return result;
}

// How far two bitmaps of the same size lie apart: the pixels that differ and
// the largest difference of one channel.
struct Difference {
    int pixels = 0;
    int largest = 0;
};

inline Difference Compare(const ui::Bitmap& a, const ui::Bitmap& b) {
    Difference d;
    for (size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i) {
        if (a.pixels[i] == b.pixels[i]) continue;
        ++d.pixels;
        for (int c = 0; c < 4; ++c) {
            int va = static_cast<int>((a.pixels[i] >> (8 * c)) & 0xFF),
                vb = static_cast<int>((b.pixels[i] >> (8 * c)) & 0xFF);
            d.largest = std::max(d.largest, std::abs(va - vb));
        }
    }
    return d;
}

}  // namespace reference
