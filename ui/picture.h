// A decoded image as the kit keeps it: its pixels, or, for flat art whose
// rows are mostly long runs of one colour (the window's skin, button faces,
// the header), those rows as runs, a tenth of the memory or less.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/bitmap.h"

namespace ui {

class Picture {
public:
    Picture() = default;
    explicit Picture(Bitmap plain) : width_(plain.width), height_(plain.height), plain_(std::move(plain)) {}

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Empty() const { return width_ <= 0 || height_ <= 0; }
    // The pixels; null when the picture is kept as runs.
    const Bitmap* Plain() const { return packed_ ? nullptr : &plain_; }
    Bitmap Unpack() const;
    size_t BytesHeld() const;

    // Calls run(x, count, pixels, repeat) for the runs of row y, left to right:
    // count pixels from x, each pixels[0] when repeat, else pixels[0..count).
    template <typename Run>
    void ForEachRun(int y, Run&& run) const {
        int x = 0;
        for (size_t i = rowStarts_[static_cast<size_t>(y)]; i < rowStarts_[static_cast<size_t>(y) + 1];) {
            const uint32_t header = words_[i++];
            const int count = static_cast<int>(header >> 1);
            const bool repeat = header & 1;
            run(x, count, &words_[i], repeat);
            x += count;
            i += repeat ? 1 : static_cast<size_t>(count);
        }
    }

private:
    friend class RunPacker;

    int width_ = 0, height_ = 0;
    Bitmap plain_;
    bool packed_ = false;
    // Per run a header (count << 1 | repeat), then its one pixel or its count
    // pixels; rowStarts_ holds where each row's runs begin, and the end.
    std::vector<uint32_t> words_;
    std::vector<size_t> rowStarts_;
};

// Packs a picture fed to it row by row, top-down.
class RunPacker {
public:
    RunPacker(int width, int height);
    void AddRow(const uint32_t* row);
    Picture Finish();

private:
    Picture picture_;
};

}  // namespace ui
