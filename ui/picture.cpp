/*
 * Packs rows of 32-bit pixels into runs and expands them again. RunPacker appends the runs of a
 * row to the picture it is building and notes where the row stops; Unpack walks them back into a
 * bitmap. AddRow has to be called once per row of the given height before Finish, because Unpack
 * looks up that many row starts.
 */
#include "ui/picture.h"

#include <algorithm>

namespace ui {

namespace {

// Shorter repeats cost no less as runs than as pixels.
constexpr int kShortestRepeat = 3;

int RepeatAt(const uint32_t* row, int x, int width) {
    int n = 1;
    while (x + n < width && row[x + n] == row[x]) ++n;
    return n;
}

}  // namespace

Bitmap Picture::Unpack() const {
    if (!packed_) return plain_;
    Bitmap bitmap;
    bitmap.width = width_;
    bitmap.height = height_;
    bitmap.pixels.resize(static_cast<size_t>(width_) * height_);
    for (int y = 0; y < height_; ++y) {
        uint32_t* out = &bitmap.pixels[static_cast<size_t>(y) * width_];
        ForEachRun(y, [&](int x, int count, const uint32_t* pixels, bool repeat) {
            if (repeat)
                std::fill(out + x, out + x + count, pixels[0]);
            else
                std::copy(pixels, pixels + count, out + x);
        });
    }
    return bitmap;
}

size_t Picture::BytesHeld() const {
    return packed_ ? words_.size() * sizeof(uint32_t) + rowStarts_.size() * sizeof(size_t)
                   : plain_.pixels.size() * sizeof(uint32_t);
}

RunPacker::RunPacker(int width, int height) {
    picture_.width_ = width;
    picture_.height_ = height;
    picture_.packed_ = true;
    picture_.rowStarts_.reserve(static_cast<size_t>(height) + 1);
    // Row 0 begins at word 0; AddRow then appends its end, so row y lies between entries y and y +
    // 1.
    picture_.rowStarts_.push_back(0);
}

void RunPacker::AddRow(const uint32_t* row) {
    std::vector<uint32_t>& words = picture_.words_;
    const int width = picture_.width_;
    for (int x = 0; x < width;) {
        const int repeat = RepeatAt(row, x, width);
        if (repeat >= kShortestRepeat) {
            // Five equal pixels give the header 11 (5 << 1 | 1) and one colour word.
            words.push_back(static_cast<uint32_t>(repeat) << 1 | 1u);
            words.push_back(row[x]);
            x += repeat;
            continue;
        }
        // Pixels as they are, up to the next repeat worth a run.
        int end = x + repeat;
        while (end < width) {
            const int next = RepeatAt(row, end, width);
            if (next >= kShortestRepeat) break;
            // Short repeats join the literal run whole: A A B C C C is stored as header 6 with A A
            // B, then header 7 with C.
            end += next;
        }
        words.push_back(static_cast<uint32_t>(end - x) << 1);
        words.insert(words.end(), row + x, row + end);
        x = end;
    }
    picture_.rowStarts_.push_back(words.size());
}

Picture RunPacker::Finish() {
    picture_.words_.shrink_to_fit();
    return std::move(picture_);
}

}  // namespace ui
