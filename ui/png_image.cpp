#include "ui/png_image.h"

#include <png.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

namespace ui {

bool DecodePng(std::string_view data, Bitmap& out) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) return false;
    image.format = PNG_FORMAT_BGRA;
    Bitmap result;
    result.width = static_cast<int>(image.width);
    result.height = static_cast<int>(image.height);
    result.pixels.resize(static_cast<size_t>(image.width) * image.height);
    if (!png_image_finish_read(&image, nullptr, result.pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    // libpng gives straight alpha; the layered window wants premultiplied.
    for (uint32_t& p : result.pixels) p = Premultiply(p);
    out = std::move(result);
    return true;
}

namespace {

// How one destination index (a column or a row) is made from the source:
// the first source index it takes, the whole ones after it (which all have
// the same share, so their pixels are summed first and weighed once) and the
// last. last is -1 when the first is the only one; it equals first when an
// enlarged edge takes the same pixel twice.
struct Span {
    int first = 0;
    int last = -1;
    float weights[3] = {};  // of the first, each inner one and the last

    bool HasInner() const { return last > first + 1; }
    bool Inner(int i) const { return i > first && i < last; }
    int End() const { return std::max(first, last); }
};

// Shrinking averages the area a destination pixel covers; enlarging is linear
// between the two nearest source pixels.
std::vector<Span> Spans(int sourceSize, int destSize) {
    std::vector<Span> spans(static_cast<size_t>(destSize));
    const double scale = static_cast<double>(sourceSize) / destSize;
    for (int d = 0; d < destSize; ++d) {
        Span& s = spans[static_cast<size_t>(d)];
        if (scale < 1) {
            const double centre = (d + 0.5) * scale - 0.5;
            const int i = static_cast<int>(std::floor(centre));
            const float f = static_cast<float>(centre - i);
            s.first = std::clamp(i, 0, sourceSize - 1);
            s.last = std::clamp(i + 1, 0, sourceSize - 1);
            s.weights[0] = 1 - f;
            s.weights[2] = f;
            continue;
        }
        const double begin = d * scale, end = (d + 1) * scale;
        auto share = [&](int i) {
            return static_cast<float>((std::min<double>(end, i + 1) - std::max<double>(begin, i)) / scale);
        };
        const int low = static_cast<int>(std::floor(begin));
        const int high = static_cast<int>(std::min<double>(std::ceil(end), sourceSize)) - 1;
        s.first = low;
        s.weights[0] = share(low);
        if (high > low) {
            s.last = high;
            s.weights[2] = share(high);
            if (high > low + 1) s.weights[1] = share(low + 1);
        }
    }
    return spans;
}

// Channel values and their sums are signed: x87 loads a signed word into a
// double in one step, an unsigned one only by way of 64 bits, which costs
// the scaler two thirds of its time. Column sums fit: libpng takes at most a
// million rows.
using Value = int32_t;

inline Value ChannelOf(uint32_t pixel, int c) { return static_cast<Value>((pixel >> (8 * c)) & 0xFF); }

// A source row as the scalers take it: its four values (B, G, R, A) per
// column, and (when a scaler sums whole rows) every column's values summed
// over the rows so far, this one included. Both are made only for the rows
// that begin or end a destination row; the running sums go two channels to a
// word, 16 bits each, and are moved into whole words every 256 rows.
class SourceRow {
public:
    void Set(const uint32_t* row, int width, bool sum) {
        row_ = row;
        width_ = width;
        channelsMade_ = sumsMade_ = false;
        if (!sum) return;
        if (pairs_.empty()) {
            pairs_.assign(static_cast<size_t>(width) * 2, 0);
            totals_.assign(static_cast<size_t>(width) * 4, 0);
        }
        uint32_t* pair = pairs_.data();
        for (int x = 0; x < width; ++x, pair += 2) {
            pair[0] += row[x] & 0x00FF00FFu;
            pair[1] += (row[x] >> 8) & 0x00FF00FFu;
        }
        if (++pairedRows_ == 256) {
            Fold(totals_);
            std::fill(pairs_.begin(), pairs_.end(), 0u);
            pairedRows_ = 0;
        }
    }

    const std::vector<Value>& Channels() const {
        if (!channelsMade_) {
            channels_.resize(static_cast<size_t>(width_) * 4);
            for (int x = 0; x < width_; ++x) {
                for (int c = 0; c < 4; ++c) channels_[static_cast<size_t>(x) * 4 + c] = ChannelOf(row_[x], c);
            }
            channelsMade_ = true;
        }
        return channels_;
    }

    const std::vector<Value>& ColumnSums() const {
        if (!sumsMade_) {
            sums_ = totals_;
            if (pairedRows_ > 0) Fold(sums_);
            sumsMade_ = true;
        }
        return sums_;
    }

private:
    void Fold(std::vector<Value>& into) const {
        for (size_t x = 0; x < pairs_.size() / 2; ++x) {
            const uint32_t br = pairs_[x * 2], ga = pairs_[x * 2 + 1];
            Value* out = &into[x * 4];
            out[0] += static_cast<Value>(br & 0xFFFF);
            out[1] += static_cast<Value>(ga & 0xFFFF);
            out[2] += static_cast<Value>(br >> 16);
            out[3] += static_cast<Value>(ga >> 16);
        }
    }

    const uint32_t* row_ = nullptr;
    int width_ = 0;
    std::vector<uint32_t> pairs_;  // since the last fold: B and R, G and A per column
    std::vector<Value> totals_;    // up to the last fold
    int pairedRows_ = 0;
    mutable bool channelsMade_ = false, sumsMade_ = false;
    mutable std::vector<Value> channels_, sums_;
};

// std::lround for the non-negative values here; x + 0.5 is exact in a double.
long RoundHalfUp(double x) { return x > 0 ? static_cast<long>(x + 0.5) : 0; }

// Resamples an image fed to it row by row, top-down. A destination row is
// made when its last source row arrives, from three rows of per-column
// channel values: its first source row, the sum of the whole rows between
// (from the running column sums) and its last row; across, each destination
// pixel weighs the same three parts of the columns. Sums are exact integers,
// weighed once per destination pixel.
class RowScaler {
public:
    RowScaler(int sourceWidth, int sourceHeight, int width, int height)
        : width_(width),
          height_(height),
          across_(Spans(sourceWidth, width)),
          down_(Spans(sourceHeight, height)),
          open_(static_cast<size_t>(height)) {
        // A block of a destination pixel sums at most this many source pixels.
        auto longest = [](const std::vector<Span>& spans) {
            int n = 1;
            for (const Span& s : spans) n = std::max(n, s.End() - s.first + 1);
            return static_cast<int64_t>(n);
        };
        wideSums_ = longest(across_) * longest(down_) * 255 > INT32_MAX;
        result_.width = width;
        result_.height = height;
        result_.pixels.assign(static_cast<size_t>(width) * height, 0);
    }

    bool NeedsColumnSums() const {
        return std::any_of(down_.begin(), down_.end(), [](const Span& s) { return s.HasInner(); });
    }

    // Row y of the source, with the column sums when NeedsColumnSums.
    void AddRow(int y, const SourceRow& row) {
        for (int d = next_; d < height_ && down_[static_cast<size_t>(d)].first <= y; ++d) {
            const Span& s = down_[static_cast<size_t>(d)];
            OpenRow& open = open_[static_cast<size_t>(d)];
            if (y == s.first) {
                open.first = row.Channels();
                // The sums through the first row, taken off at the last.
                if (s.HasInner()) open.inner = row.ColumnSums();
            }
            if (y != s.End()) continue;
            if (s.HasInner()) {
                const std::vector<Value>& sums = row.ColumnSums();
                const std::vector<Value>& channels = row.Channels();
                for (size_t i = 0; i < open.inner.size(); ++i) open.inner[i] = sums[i] - open.inner[i] - channels[i];
            }
            MakeRow(d, open, row.Channels());
            open = {};
        }
        while (next_ < height_ && down_[static_cast<size_t>(next_)].End() <= y) ++next_;
    }

    Bitmap Finish() { return std::move(result_); }

private:
    struct OpenRow {
        std::vector<Value> first;  // four channels per source column
        std::vector<Value> inner;
    };

    // One row part (per-column channel values) across one destination pixel,
    // weighed: value[c] += weight * (first + inner + last of the span's columns).
    void AddPart(const std::vector<Value>& part, const Span& s, double weight, double* value) const {
        if (wideSums_)
            AddPartSummedAs<int64_t>(part, s, weight, value);
        else
            AddPartSummedAs<Value>(part, s, weight, value);
    }

    template <typename Sum>
    static void AddPartSummedAs(const std::vector<Value>& part, const Span& s, double weight, double* value) {
        const Value* first = part.data() + static_cast<size_t>(s.first) * 4;
        const Value* last = s.last >= 0 ? part.data() + static_cast<size_t>(s.last) * 4 : nullptr;
        Sum inner[4] = {};
        for (const Value *v = first + 4, *end = last ? last : v; v < end; v += 4) {
            for (int c = 0; c < 4; ++c) inner[c] += v[c];
        }
        for (int c = 0; c < 4; ++c) {
            double v = static_cast<double>(s.weights[0]) * first[c] +
                       static_cast<double>(s.weights[1]) * static_cast<double>(inner[c]);
            if (last) v += static_cast<double>(s.weights[2]) * last[c];
            value[c] += weight * v;
        }
    }

    void MakeRow(int d, const OpenRow& open, const std::vector<Value>& last) {
        const Span& down = down_[static_cast<size_t>(d)];
        uint32_t* out = &result_.pixels[static_cast<size_t>(d) * width_];
        for (int x = 0; x < width_; ++x) {
            const Span& across = across_[static_cast<size_t>(x)];
            double value[4] = {};
            AddPart(open.first, across, down.weights[0], value);
            if (!open.inner.empty()) AddPart(open.inner, across, down.weights[1], value);
            if (down.last >= 0) AddPart(last, across, down.weights[2], value);
            const uint32_t a = static_cast<uint32_t>(std::clamp(RoundHalfUp(value[3]), 0L, 255L));
            uint32_t pixel = a << 24;
            for (int c = 0; c < 3; ++c)
                pixel |= static_cast<uint32_t>(std::clamp(RoundHalfUp(value[c]), 0L, static_cast<long>(a))) << (8 * c);
            out[x] = pixel;
        }
    }

    int width_, height_;
    std::vector<Span> across_, down_;
    bool wideSums_ = false;      // a 32-bit sum of a block could overflow
    std::vector<OpenRow> open_;  // per destination row, while it takes source rows
    Bitmap result_;
    int next_ = 0;  // the first destination row not made yet
};

// One output of a decode: the image at its own size (as pixels or packed),
// resampled, or (for a size of nothing) empty.
struct Output {
    bool copies = false;
    Bitmap copy;
    std::unique_ptr<RunPacker> packer;
    std::unique_ptr<RowScaler> scaler;

    Picture Take() {
        if (scaler) return Picture(scaler->Finish());
        if (packer) return packer->Finish();
        return Picture(std::move(copy));
    }
};

struct MemoryInput {
    const png_byte* data;
    size_t size;
    size_t offset;
};

void ReadFromMemory(png_structp png, png_bytep out, size_t length) {
    auto* input = static_cast<MemoryInput*>(png_get_io_ptr(png));
    if (length > input->size - input->offset) png_error(png, "truncated");
    std::memcpy(out, input->data + input->offset, length);
    input->offset += length;
}

void OnPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnPngWarning(png_structp, png_const_charp) {}

// Where ReadRows hands the rows.
class RowTarget {
public:
    virtual ~RowTarget() = default;
    // A buffer for one row of width pixels, or null to refuse the image.
    virtual uint32_t* Begin(int width, int height) = 0;
    // The buffer holds row y, straight BGRA.
    virtual void Row(int y) = 0;
};

enum class ReadResult { Done, Failed, NotByRows };

// Reads the image one row at a time in the form DecodePng gives: 8-bit BGRA,
// straight alpha. The forms whose conversion libpng's simplified interface
// does differently from its plain transforms (more than 8 bits per channel,
// a gamma of the file's own) or that do not arrive row by row (interlaced)
// are NotByRows. libpng reports errors by a long jump to this frame, so it
// holds nothing that needs destroying; the target owns the row buffer.
ReadResult ReadRows(std::string_view data, RowTarget& target) {
    MemoryInput input = {reinterpret_cast<const png_byte*>(data.data()), data.size(), 0};
    if (data.size() < 8 || png_sig_cmp(input.data, 0, 8) != 0) return ReadResult::Failed;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
    if (!png) return ReadResult::Failed;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return ReadResult::Failed;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return ReadResult::Failed;
    }
    png_set_read_fn(png, &input, ReadFromMemory);
    // Each chunk's CRC already guards the data; zlib's second checksum over
    // every decoded byte is a fifth of the decoding time.
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
    png_read_info(png, info);
    const int depth = png_get_bit_depth(png, info);
    const int type = png_get_color_type(png, info);
    if (depth > 8 || png_get_interlace_type(png, info) != PNG_INTERLACE_NONE ||
        png_get_valid(png, info, PNG_INFO_gAMA)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return ReadResult::NotByRows;
    }
    png_set_expand(png);
    if (!(type & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
    if (!(type & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);
    png_read_update_info(png, info);
    const int width = static_cast<int>(png_get_image_width(png, info));
    const int height = static_cast<int>(png_get_image_height(png, info));
    uint32_t* row =
        png_get_rowbytes(png, info) == static_cast<size_t>(width) * 4 ? target.Begin(width, height) : nullptr;
    if (!row) {
        png_destroy_read_struct(&png, &info, nullptr);
        return ReadResult::Failed;
    }
    for (int y = 0; y < height; ++y) {
        png_read_row(png, reinterpret_cast<png_bytep>(row), nullptr);
        target.Row(y);
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return ReadResult::Done;
}

class ScaledTarget : public RowTarget {
public:
    ScaledTarget(std::span<const std::pair<int, int>> sizes, bool pack) : sizes_(sizes), pack_(pack) {}

    uint32_t* Begin(int width, int height) override {
        outputs_.resize(sizes_.size());
        for (size_t i = 0; i < sizes_.size(); ++i) {
            const auto [w, h] = sizes_[i];
            Output& out = outputs_[i];
            if (w == width && h == height && pack_) {
                out.packer = std::make_unique<RunPacker>(w, h);
            } else if (w == width && h == height) {
                out.copies = true;
                out.copy.width = w;
                out.copy.height = h;
                out.copy.pixels.reserve(static_cast<size_t>(w) * h);
            } else if (w > 0 && h > 0) {
                out.scaler = std::make_unique<RowScaler>(width, height, w, h);
                scales_ = true;
                sumColumns_ = sumColumns_ || out.scaler->NeedsColumnSums();
            }
        }
        row_.resize(static_cast<size_t>(width));
        return row_.data();
    }

    void Row(int y) override {
        for (uint32_t& p : row_) {
            const uint32_t alpha = p >> 24;
            if (alpha == 0)
                p = 0;
            else if (alpha != 255)
                p = Premultiply(p);
        }
        if (scales_) source_.Set(row_.data(), static_cast<int>(row_.size()), sumColumns_);
        for (Output& out : outputs_) {
            if (out.scaler) out.scaler->AddRow(y, source_);
            if (out.packer) out.packer->AddRow(row_.data());
            if (out.copies) out.copy.pixels.insert(out.copy.pixels.end(), row_.begin(), row_.end());
        }
    }

    std::vector<Picture> Take() {
        std::vector<Picture> pictures;
        for (Output& out : outputs_) pictures.push_back(out.Take());
        return pictures;
    }

private:
    std::span<const std::pair<int, int>> sizes_;
    bool pack_;
    std::vector<Output> outputs_;
    std::vector<uint32_t> row_;
    SourceRow source_;
    bool scales_ = false;
    bool sumColumns_ = false;
};

}  // namespace

Bitmap ScaleBitmap(const Bitmap& source, int width, int height) {
    if (source.width == width && source.height == height) return source;
    if (source.Empty() || width <= 0 || height <= 0) return {};
    RowScaler scaler(source.width, source.height, width, height);
    const bool sumColumns = scaler.NeedsColumnSums();
    SourceRow row;
    for (int y = 0; y < source.height; ++y) {
        row.Set(&source.pixels[static_cast<size_t>(y) * source.width], source.width, sumColumns);
        scaler.AddRow(y, row);
    }
    return scaler.Finish();
}

bool DecodePngScaled(std::string_view data, std::span<const std::pair<int, int>> sizes, std::vector<Picture>& out,
                     bool pack) {
    ScaledTarget target(sizes, pack);
    switch (ReadRows(data, target)) {
        case ReadResult::Done:
            out = target.Take();
            return true;
        case ReadResult::Failed:
            return false;
        case ReadResult::NotByRows:
            break;
    }
    Bitmap full;
    if (!DecodePng(data, full)) return false;
    std::vector<Picture> pictures;
    for (const auto& [w, h] : sizes) {
        if (pack && w == full.width && h == full.height) {
            RunPacker packer(w, h);
            for (int y = 0; y < h; ++y) packer.AddRow(&full.pixels[static_cast<size_t>(y) * w]);
            pictures.push_back(packer.Finish());
        } else {
            pictures.push_back(Picture(ScaleBitmap(full, w, h)));
        }
    }
    out = std::move(pictures);
    return true;
}

}  // namespace ui
