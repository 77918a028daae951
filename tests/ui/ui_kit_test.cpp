// The kit's parts that need no window: the edit model, line breaking, frame
// scheduling, PNG decoding and scaling, and blending into a surface.
#include <gtest/gtest.h>
#include <png.h>

#include <string>
#include <utility>
#include <vector>

#include "float_tap_scale.h"
#include "ui/edit_model.h"
#include "ui/frame_scheduler.h"
#include "ui/line_break.h"
#include "ui/png_image.h"
#include "ui/surface.h"

namespace {

// Edit model ------------------------------------------------------------------

TEST(EditModel, StepsOverDoubleByteCharactersWhole) {
    ui::EditModel e;
    e.SetText("a中b");  // GBK: 'a', D6 D0, 'b'
    EXPECT_EQ(e.Caret(), 0u);
    // Boundaries are byte offsets with both ends included. 2 is absent because it lies between the
    // two bytes of 中.
    EXPECT_EQ(e.Boundaries(), (std::vector<size_t>{0, 1, 3, 4}));
    e.End(false);
    e.MoveLeft(false);
    EXPECT_EQ(e.Caret(), 3u);
    // One step covers both bytes, from 3 to 1. Stopping at 2 would let the next edit split the
    // character.
    e.MoveLeft(false);
    EXPECT_EQ(e.Caret(), 1u);
    // Removes the whole character after the caret, two bytes here, and leaves the caret at 1.
    e.Delete();
    EXPECT_EQ(e.Text(), "ab");
    e.SetCaret(2, false);  // snapped to a boundary
    EXPECT_EQ(e.Caret(), 2u);
    e.SetText("中文");
    // New text puts the caret back at the start, although it stood at 2 before.
    EXPECT_EQ(e.Caret(), 0u);
    e.SetCaret(3, false);  // the middle of 文 snaps back to its start
    EXPECT_EQ(e.Caret(), 2u);
    e.Backspace();
    EXPECT_EQ(e.Text(), "文");
}

TEST(EditModel, OperationsTable) {
    // The anchor is the end of the selection that stays put while the caret moves; equal values
    // mean that nothing is selected. Both count bytes, so 目录 ends at 4.
    struct Step {
        const char* name;
        void (*apply)(ui::EditModel&);
        const char* text;
        size_t caret, anchor;
    };
    // The rows form one session: each starts from the state the row before it left, so inserting
    // or moving a row changes what the later ones must expect. With caret 1 and anchor 3 in "abc",
    // typing X replaces "bc" and both land on 2. With caret 0 and anchor 2, a plain right goes to
    // the selection's end at 2, not one step on to 1.
    const Step steps[] = {
        {"insert", [](ui::EditModel& e) { e.Insert("abc"); }, "abc", 3, 3},
        {"shift+left", [](ui::EditModel& e) { e.MoveLeft(true); }, "abc", 2, 3},
        {"shift+left again", [](ui::EditModel& e) { e.MoveLeft(true); }, "abc", 1, 3},
        {"typing replaces the selection", [](ui::EditModel& e) { e.Insert("X"); }, "aX", 2, 2},
        {"shift+home", [](ui::EditModel& e) { e.Home(true); }, "aX", 0, 2},
        {"right collapses to the end", [](ui::EditModel& e) { e.MoveRight(false); }, "aX", 2, 2},
        {"home", [](ui::EditModel& e) { e.Home(false); }, "aX", 0, 0},
        {"backspace at the start", [](ui::EditModel& e) { e.Backspace(); }, "aX", 0, 0},
        {"shift+end", [](ui::EditModel& e) { e.End(true); }, "aX", 2, 0},
        {"left collapses to the start", [](ui::EditModel& e) { e.MoveLeft(false); }, "aX", 0, 0},
        {"end", [](ui::EditModel& e) { e.End(false); }, "aX", 2, 2},
        {"delete at the end", [](ui::EditModel& e) { e.Delete(); }, "aX", 2, 2},
        {"select all", [](ui::EditModel& e) { e.SelectAll(); }, "aX", 2, 0},
        {"backspace deletes the selection", [](ui::EditModel& e) { e.Backspace(); }, "", 0, 0},
        {"insert GBK", [](ui::EditModel& e) { e.Insert("目录"); }, "目录", 4, 4},
        {"shift+left over a character", [](ui::EditModel& e) { e.MoveLeft(true); }, "目录", 2, 4},
        {"delete deletes the selection", [](ui::EditModel& e) { e.Delete(); }, "目", 2, 2},
        {"right at the end", [](ui::EditModel& e) { e.MoveRight(false); }, "目", 2, 2},
    };
    ui::EditModel e;
    for (const Step& s : steps) {
        s.apply(e);
        EXPECT_EQ(e.Text(), s.text) << s.name;
        EXPECT_EQ(e.Caret(), s.caret) << s.name;
        EXPECT_EQ(e.Anchor(), s.anchor) << s.name;
    }
}

TEST(EditModel, SelectedTextAndEmptyInsertCut) {
    ui::EditModel e;
    e.SetText("C:\\Tarnel");
    e.SetCaret(2, false);
    // Extending keeps the anchor at 2, so the selection runs from there to the end at 9.
    e.SetCaret(9, true);
    EXPECT_EQ(e.SelectedText(), "\\Tarnel");
    // Inserting nothing still replaces the selection, which amounts to deleting it.
    e.Insert({});
    EXPECT_EQ(e.Text(), "C:");
    EXPECT_FALSE(e.HasSelection());
}

// Line breaking --------------------------------------------------------------------

float FixedWidth(std::wstring_view s) {
    float w = 0;
    // Round widths let the table be checked by hand: 50 holds five ASCII characters, or two
    // Chinese ones with 10 to spare.
    for (wchar_t c : s) w += c < 0x80 ? 10.0f : 20.0f;
    return w;
}

std::vector<std::wstring> Break(const std::wstring& text, float width) {
    std::vector<std::wstring> lines;
    // Spans are offsets into the text with the end exclusive. Blanks and line breaks at a cut
    // belong to no span, so they are missing from the lines compared here.
    for (const ui::LineSpan& span : ui::BreakLines(text, width, FixedWidth))
        lines.push_back(text.substr(span.begin, span.end - span.begin));
    return lines;
}

TEST(BreakLines, Table) {
    // Empty text still gives one empty line, and an empty line between two breaks is kept. A run
    // of blanks at a cut disappears whole. In the last row "ab" would fill the 20 exactly, but %
    // may not begin a line, so b moves down with it.
    const struct {
        std::wstring text;
        float width;
        std::vector<std::wstring> lines;
    } cases[] = {
        {L"", 100, {L""}},
        {L"abc", 100, {L"abc"}},
        {L"abcdefghij", 100, {L"abcdefghij"}},          // exactly fits
        {L"abcdefghijk", 100, {L"abcdefghij", L"k"}},   // one over: cut between characters
        {L"abc defg hij", 100, {L"abc defg", L"hij"}},  // at the last blank
        {L"abcd efghij", 100, {L"abcd", L"efghij"}},    // blank where it overflows
        {L"abc   defghijkl", 100, {L"abc", L"defghijkl"}},
        {L"\x4E2D\x6587\x4E2D\x6587\x4E2D\x6587", 50, {L"\x4E2D\x6587", L"\x4E2D\x6587", L"\x4E2D\x6587"}},
        {L"a\nb", 100, {L"a", L"b"}},
        {L"a\r\n\nb", 100, {L"a", L"", L"b"}},
        {L"xyz", 5, {L"x", L"y", L"z"}},                                             // at least one character a line
        {L"\x4E2D\x6587\xFF0C\x6587", 50, {L"\x4E2D", L"\x6587\xFF0C", L"\x6587"}},  // no line begins with a comma
        {L"ab%", 20, {L"a", L"b%"}},
    };
    // The narrowed text only labels a failure; the comparison itself uses the wide strings.
    for (const auto& c : cases) EXPECT_EQ(Break(c.text, c.width), c.lines) << std::string(c.text.begin(), c.text.end());
}

// Frame scheduling ------------------------------------------------------------------

TEST(FrameScheduler, DrawsAtOnceAfterQuietAndOnceAfterABurst) {
    using A = ui::FrameScheduler::Action;
    // Times are microseconds handed in by the caller, so the test needs no clock and no waiting.
    // 15000 is the interval between frames while drawing is fast.
    ui::FrameScheduler s(15000);
    // No frame has been drawn yet, so there is nothing to wait for.
    EXPECT_EQ(s.OnChange(1000000), A::DrawNow);
    s.OnFrameDrawn(1000000, 1002000);
    // A burst within the interval: one scheduled frame, however many writes.
    EXPECT_EQ(s.OnChange(1003000), A::Schedule);
    // The interval counts from the end of the last frame: 1002000 + 15000 - 1003000 = 14000.
    EXPECT_EQ(s.DelayUs(1003000), 14000);
    // One frame is already scheduled and will show these changes too, so the caller must not set
    // another timer.
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(s.OnChange(1003000 + i), A::None);
    EXPECT_TRUE(s.Dirty());
    // True tells the caller to draw, because changes are waiting.
    EXPECT_TRUE(s.OnDeadline());
    s.OnFrameDrawn(1017000, 1018000);
    EXPECT_FALSE(s.Dirty());
    // Writes that keep coming without the deadline (no messages processed)
    // still draw once the interval is up.
    EXPECT_EQ(s.OnChange(1020000), A::Schedule);
    // 1018000 + 15000 = 1033000, so the interval is up at exactly this time and the change is
    // drawn although a frame is still scheduled.
    EXPECT_EQ(s.OnChange(1033000), A::DrawNow);
    s.OnFrameDrawn(1033000, 1034000);
    EXPECT_FALSE(s.OnDeadline());  // the frame that was scheduled is no longer needed
    // The deadline above used up the old schedule even though it drew nothing. Were it still
    // counted as pending, this change would get None and wait for a timer that never comes.
    EXPECT_EQ(s.OnChange(1040000), A::Schedule);
}

TEST(FrameScheduler, SlowFramesLengthenTheInterval) {
    using A = ui::FrameScheduler::Action;
    ui::FrameScheduler s(15000);
    s.OnFrameDrawn(0, 10000);  // a 10 ms frame: the next may follow 30 ms after it
    EXPECT_EQ(s.IntervalUs(), 30000);
    // The next frame is due at 10000 + 30000 = 40000, which leaves the 1000 checked below.
    EXPECT_EQ(s.OnChange(39000), A::Schedule);
    EXPECT_EQ(s.DelayUs(39000), 1000);
    EXPECT_EQ(s.OnChange(40000), A::DrawNow);
    s.OnFrameSkipped(41000);  // rendered, nothing new to show: the interval stays
    EXPECT_EQ(s.IntervalUs(), 30000);
    EXPECT_FALSE(s.Dirty());
    EXPECT_EQ(s.OnChange(50000), A::None);  // the frame scheduled at 39000 is still to come
    // The change at 50000 made the scheduler dirty again after the skipped frame, so the pending
    // deadline has something to draw.
    EXPECT_TRUE(s.OnDeadline());
    s.OnFrameDrawn(71000, 72000);  // a fast frame brings it back down
    EXPECT_EQ(s.IntervalUs(), 15000);
}

// PNG -------------------------------------------------------------------------------

std::string EncodePng(int width, int height, const std::vector<uint32_t>& straightBgra) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    // Names the byte order in memory, which on a little-endian machine is a 0xAARRGGBB word. The
    // simplified writer takes these colours as not premultiplied.
    image.format = PNG_FORMAT_BGRA;
    png_alloc_size_t size = 0;
    // With no buffer this call only works out the size needed; the second one writes.
    png_image_write_to_memory(&image, nullptr, &size, 0, straightBgra.data(), 0, nullptr);
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, straightBgra.data(), 0, nullptr)) return {};
    // The write sets size to the bytes actually used, which may be fewer than were reserved.
    out.resize(size);
    return out;
}

TEST(Png, DecodesToPremultipliedPixels) {
    std::string png = EncodePng(2, 2, {0xFF398DFF, 0x80FFFFFF, 0x00123456, 0x40FF0000});
    ui::Bitmap bitmap;
    ASSERT_TRUE(ui::DecodePng(png, bitmap));
    EXPECT_EQ(bitmap.width, 2);
    EXPECT_EQ(bitmap.height, 2);
    // White at alpha 0x80 becomes 0x80 in each channel, red at 0x40 becomes 0x40, and a fully
    // clear pixel loses its colour, so 0x00123456 turns into zero. The opaque pixel passes
    // unchanged.
    EXPECT_EQ(bitmap.pixels, (std::vector<uint32_t>{0xFF398DFF, 0x80808080, 0x00000000, 0x40400000}));
}

TEST(Png, DamagedOrEmptyDataIsRefused) {
    std::string png = EncodePng(4, 4, std::vector<uint32_t>(16, 0xFFFFFFFF));
    ui::Bitmap bitmap;
    EXPECT_FALSE(ui::DecodePng({}, bitmap));
    EXPECT_FALSE(ui::DecodePng("not a png at all", bitmap));
    // Twenty bytes keep the signature but end inside the IHDR chunk, so a check of the signature
    // alone would let this through.
    EXPECT_FALSE(ui::DecodePng(std::string_view(png).substr(0, 20), bitmap));
    std::string damaged = png;
    // The signature and IHDR at the front and the 12-byte IEND chunk at the back stay whole, so
    // the refusal has to come from what lies between.
    for (size_t i = 40; i < damaged.size() - 12; ++i) damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
    EXPECT_FALSE(ui::DecodePng(damaged, bitmap));
    EXPECT_TRUE(bitmap.Empty());
}

TEST(Png, ScalingAveragesAreas) {
    ui::Bitmap b;
    b.width = 4;
    b.height = 2;
    b.pixels = {0xFFFFFFFF, 0xFF000000, 0x00000000, 0x00000000, 0xFFFFFFFF, 0xFF000000, 0xFF0000FF, 0xFF0000FF};
    ui::Bitmap half = ui::ScaleBitmap(b, 2, 1);
    // The left block holds two white and two black pixels: 510 / 4 = 127.5, rounded up to 0x80.
    // The right one holds two clear and two opaque blue pixels, so alpha and blue are both halved.
    EXPECT_EQ(half.pixels, (std::vector<uint32_t>{0xFF808080, 0x80000080}));
    EXPECT_EQ(ui::ScaleBitmap(b, 4, 2).pixels, b.pixels);
    ui::Bitmap big;
    big.width = big.height = 1600;
    big.pixels.assign(1600u * 1600u, 0xFF0276BC);
    ui::Bitmap small = ui::ScaleBitmap(big, 30, 30);
    // 1600 / 30 is not whole, so source pixels are shared between neighbours. A flat colour must
    // still come out exact, which shows that the shares add up to one.
    EXPECT_EQ(small.pixels, std::vector<uint32_t>(900, 0xFF0276BC));
    // One pixel for more source pixels than a 32-bit sum of their channels holds.
    big.width = 3000;
    big.height = 2900;
    // 3000 * 2900 * 255 = 2218500000, beyond the 2147483647 that a signed 32-bit sum can hold.
    big.pixels.assign(3000u * 2900u, 0xFFFFFFFF);
    EXPECT_EQ(ui::ScaleBitmap(big, 1, 1).pixels, std::vector<uint32_t>(1, 0xFFFFFFFF));
}

// A PNG of a form the simplified writer cannot make: colour type, depth,
// interlacing, a transparency table and a file gamma as given. Each pixel is
// an index into the form's colours, i % colours for pixel i.
struct PngForm {
    const char* name;
    int colorType;
    // Bits per sample, not per pixel: RGBA at 16 takes eight bytes a pixel.
    int depth;
    // Adam7 spreads the image over seven passes, so rows are not complete one after another as
    // they arrive.
    bool interlaced = false;
    bool transparency = false;  // tRNS: per palette entry, or one colour key
    bool linearGamma = false;   // gAMA 1.0, which the simplified reader converts
};

// libpng hands over its output piece by piece; the io pointer is the string given to
// png_set_write_fn.
void AppendToString(png_structp png, png_bytep data, size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}
// Has to exist although it does nothing: given null, libpng falls back to its own flush, which
// treats the io pointer as a FILE.
void FlushNothing(png_structp) {}

std::string EncodeForm(const PngForm& form, int width, int height) {
    const int channels = form.colorType == PNG_COLOR_TYPE_RGBA         ? 4
                         : form.colorType == PNG_COLOR_TYPE_RGB        ? 3
                         : form.colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                       : 1;
    // A palette image uses every index its depth allows. The others repeat seven colours; at width
    // 37 the pattern shifts by 37 % 7 = 2 from row to row, so the columns are not uniform.
    const int colours = form.colorType == PNG_COLOR_TYPE_PALETTE ? (1 << form.depth) : 7;
    const int bytes = form.depth == 16 ? 2 : 1;
    std::vector<std::vector<png_byte>> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        std::vector<int> samples;
        for (int x = 0; x < width; ++x) {
            const int k = (y * width + x) % colours;
            for (int c = 0; c < channels; ++c) {
                // Capped at 8 bits even for depth 16, where the byte is written twice below.
                // Colour 2 starts with (194 + 13) % 256 = 207.
                int v = (k * 97 + c * 61 + 13) % (1 << std::min(form.depth, 8));
                if (form.colorType == PNG_COLOR_TYPE_PALETTE) v = k;
                if (c == 3 || (c == 1 && channels == 2)) v = k * 255 / (colours - 1);  // alpha from 0 to 255
                samples.push_back(v);
            }
        }
        std::vector<png_byte>& row = rows[static_cast<size_t>(y)];
        if (form.depth < 8) {  // packed, first pixel in the high bits
            // Rounded up to whole bytes: 37 one-bit samples take 5. The zeros matter because the
            // samples are joined in with OR.
            row.assign((samples.size() * form.depth + 7) / 8, 0);
            // At depth 4, sample 1 belongs to byte 0 with a shift of 8 - 4 - 4 = 0, the low half.
            for (size_t i = 0; i < samples.size(); ++i)
                row[i * form.depth / 8] |= static_cast<png_byte>(samples[i] << (8 - form.depth - i * form.depth % 8));
        } else {
            for (int v : samples) {
                // The same byte as high and low half makes v * 257, which scales back to exactly v
                // in 8 bits.
                if (bytes == 2) row.push_back(static_cast<png_byte>(v));
                row.push_back(static_cast<png_byte>(v));
            }
        }
    }
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping here, so this has to be set before the calls that can fail.
    // The caller then gets an empty string, which does not decode.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, AppendToString, FlushNothing);
    png_set_IHDR(png, info, width, height, form.depth, form.colorType,
                 form.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    std::vector<png_byte> alphas;
    // The colour type is part of the condition, so both lists stay empty for the other forms, and
    // the calls below rely on that.
    for (int k = 0; k < colours && form.colorType == PNG_COLOR_TYPE_PALETTE; ++k) {
        palette.push_back(
            {static_cast<png_byte>(k * 37), static_cast<png_byte>(255 - k * 11), static_cast<png_byte>(k * 5)});
        alphas.push_back(static_cast<png_byte>(k * 255 / (colours - 1)));
    }
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    // The key must equal colour 2 as written above, or no pixel would turn transparent: 207, then
    // 268 % 256 = 12, then 329 % 256 = 73. Grey uses the first sample alone.
    png_color_16 key = {};
    key.red = key.green = key.blue = key.gray =
        static_cast<png_uint_16>((2 * 97 + 13) % 256);  // colour 2's first sample
    key.green = static_cast<png_uint_16>((2 * 97 + 61 + 13) % 256);
    key.blue = static_cast<png_uint_16>((2 * 97 + 122 + 13) % 256);
    // A palette form passes its alphas, one per entry. For the others the list is empty and the
    // key counts.
    if (form.transparency)
        png_set_tRNS(png, info, alphas.empty() ? nullptr : alphas.data(), static_cast<int>(alphas.size()), &key);
    if (form.linearGamma) png_set_gAMA_fixed(png, info, PNG_GAMMA_LINEAR);
    png_write_info(png, info);
    std::vector<png_bytep> pointers;
    for (auto& row : rows) pointers.push_back(row.data());
    // Takes the whole image at once and runs the interlace passes itself, so the rows must stay
    // alive until it returns.
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// One call serves all of these: the image's own size, reductions, an enlargement, one that widens
// while it flattens, a single pixel, and one of zero width.
const std::pair<int, int> kSizes[] = {{37, 23}, {10, 7}, {3, 2}, {50, 40}, {80, 5}, {1, 1}, {0, 5}};

TEST(Png, ReadRowByRowAsTheWholeDecodeScaled) {
    const PngForm forms[] = {
        {"RGBA", PNG_COLOR_TYPE_RGBA, 8},
        {"RGB", PNG_COLOR_TYPE_RGB, 8},
        {"RGB with a colour key", PNG_COLOR_TYPE_RGB, 8, false, true},
        {"grey", PNG_COLOR_TYPE_GRAY, 8},
        {"grey with a colour key", PNG_COLOR_TYPE_GRAY, 8, false, true},
        {"grey and alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8},
        {"1-bit grey", PNG_COLOR_TYPE_GRAY, 1},
        {"palette with alphas", PNG_COLOR_TYPE_PALETTE, 8, false, true},
        {"4-bit palette", PNG_COLOR_TYPE_PALETTE, 4},
        {"interlaced RGBA", PNG_COLOR_TYPE_RGBA, 8, true},
        {"16-bit RGBA", PNG_COLOR_TYPE_RGBA, 16},
        {"RGBA of linear gamma", PNG_COLOR_TYPE_RGBA, 8, false, false, true},
    };
    for (const PngForm& form : forms) {
        SCOPED_TRACE(form.name);
        const std::string png = EncodeForm(form, 37, 23);
        // The reference: decoding everything and scaling afterwards must give the same pixels, bit
        // for bit, as scaling while reading.
        ui::Bitmap full;
        ASSERT_TRUE(ui::DecodePng(png, full));
        for (bool pack : {false, true}) {
            std::vector<ui::Picture> scaled;
            ASSERT_TRUE(ui::DecodePngScaled(png, kSizes, scaled, pack));
            // Even the size of zero width gets an entry, so results and sizes can be matched by
            // index.
            ASSERT_EQ(scaled.size(), std::size(kSizes));
            for (size_t i = 0; i < scaled.size(); ++i) {
                const auto [w, h] = kSizes[i];
                const ui::Bitmap expected = ui::ScaleBitmap(full, w, h);
                const ui::Bitmap got = scaled[i].Unpack();
                EXPECT_EQ(got.width, expected.width) << w << "x" << h;
                EXPECT_EQ(got.height, expected.height) << w << "x" << h;
                EXPECT_EQ(got.pixels, expected.pixels) << w << "x" << h;
                // Only the image at its own size is packed, and only when asked.
                EXPECT_EQ(scaled[i].Plain() == nullptr, pack && w == 37 && h == 23) << w << "x" << h;
            }
        }
    }
}

TEST(Png, ReadRowByRowRefusesWhatTheWholeDecodeRefuses) {
    const std::string png = EncodePng(4, 4, std::vector<uint32_t>(16, 0x80FFFFFF));
    std::string damaged = png;
    for (size_t i = 40; i < damaged.size() - 12; ++i) damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
    // Takes off the 12-byte IEND chunk and the 8 bytes before it, so the start of the file is
    // intact and the loss comes at the end.
    std::string cut = png.substr(0, png.size() - 20);
    for (std::string_view data :
         {std::string_view(), std::string_view("not a png at all"), std::string_view(png).substr(0, 20),
          std::string_view(damaged), std::string_view(cut)}) {
        ui::Bitmap full;
        // Starts with one element so that a failed call which cleared or filled the list would be
        // noticed.
        std::vector<ui::Picture> scaled(1);
        EXPECT_FALSE(ui::DecodePng(data, full));
        EXPECT_FALSE(ui::DecodePngScaled(data, kSizes, scaled));
        EXPECT_EQ(scaled.size(), 1u);  // untouched
    }
}

TEST(Png, ScalingKeepsTheLookOfWeighingEachPixel) {
    // Premultiplied pixels of every alpha, in an order without a pattern.
    ui::Bitmap source;
    source.width = 301;
    source.height = 257;
    // A fixed seed gives the same picture on every run, so a failure can be repeated.
    uint32_t state = 12345;
    for (int i = 0; i < source.width * source.height; ++i) {
        state = state * 1103515245u + 12345u;
        // The low bits of such a generator repeat quickly, so the high half is mixed into them.
        // Premultiply then keeps each colour within its alpha, as the scalers expect.
        source.pixels.push_back(ui::Premultiply(state ^ (state >> 16)));
    }
    for (auto [w, h] : {std::pair{120, 120}, {96, 30}, {26, 26}, {7, 300}, {400, 260}}) {
        const ui::Bitmap now = ui::ScaleBitmap(source, w, h);
        const reference::Difference d = reference::Compare(now, reference::FloatTapScale(source, w, h));
        EXPECT_LE(d.largest, 1) << w << "x" << h;
        // 120 x 120 allows 14400 / 1000 + 1 = 15 differing pixels, 26 x 26 just one.
        EXPECT_LE(d.pixels, w * h / 1000 + 1) << w << "x" << h;  // only values that lie on a half
    }
}

// Surface ---------------------------------------------------------------------------

// Bitmaps with long runs (clear, opaque, translucent) between single pixels,
// as the skin's faces have them.
ui::Bitmap RunsAndPixels(int width, int height) {
    ui::Bitmap b;
    b.width = width;
    b.height = height;
    // Already premultiplied: no channel exceeds its alpha.
    const uint32_t colours[] = {0x00000000, 0xFF398DFF, 0x80406080, 0xFFFFFFFF, 0x24000000};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Bands are 7 pixels wide and move one pixel left every three rows, so runs start at
            // different columns. Each fourth band takes a new value per pixel, which leaves no run
            // to pack.
            const int band = (x + y / 3) / 7;
            b.pixels.push_back(band % 4 == 3 ? ui::Premultiply(0x10101010u * static_cast<uint32_t>(x + y))
                                             : colours[(band + y) % 5]);
        }
    }
    return b;
}

TEST(Surface, PackedPicturesDrawAsTheirPixels) {
    const ui::Bitmap bitmap = RunsAndPixels(53, 17);
    ui::RunPacker packer(bitmap.width, bitmap.height);
    // Rows go in from top to bottom, as many as the height given to the packer, before Finish is
    // called.
    for (int y = 0; y < bitmap.height; ++y) packer.AddRow(&bitmap.pixels[static_cast<size_t>(y) * bitmap.width]);
    const ui::Picture packed = packer.Finish();
    ASSERT_EQ(packed.Plain(), nullptr);
    EXPECT_EQ(packed.Unpack().pixels, bitmap.pixels);
    // Packing has to pay off on a picture like this, single pixels included.
    EXPECT_LT(packed.BytesHeld(), bitmap.pixels.size() * sizeof(uint32_t));
    // Inside, clipped on each side, and at several opacities, over a ground.
    for (auto [x, y] : {std::pair{3, 2}, {-10, -5}, {40, 10}, {-60, 0}}) {
        for (uint8_t opacity : {255, 245, 128, 0}) {
            // Both surfaces start from the same translucent ground, and the plain drawing serves
            // as the reference. At x = -60 the 53-pixel picture ends left of the surface, so the
            // ground has to stay as it is.
            std::vector<uint32_t> plainPixels(60 * 30, 0x80204060), packedPixels = plainPixels;
            ui::Surface plainSurface(plainPixels.data(), 60, 30), packedSurface(packedPixels.data(), 60, 30);
            plainSurface.DrawBitmap(bitmap, x, y, opacity);
            packedSurface.DrawPicture(packed, x, y, opacity);
            EXPECT_EQ(packedPixels, plainPixels) << x << "," << y << " opacity " << int(opacity);
        }
    }
    std::vector<uint32_t> copy(bitmap.pixels.size(), 0x12345678);
    // A copy replaces the pixels without blending: under the clear parts the filler value would
    // otherwise show through.
    ui::Surface(copy.data(), bitmap.width, bitmap.height).CopyFrom(packed);
    EXPECT_EQ(copy, bitmap.pixels);
    ui::Surface(copy.data(), bitmap.width - 1, bitmap.height).CopyFrom(packed);  // another size clears
    EXPECT_EQ(copy[0], 0u);
}

TEST(Surface, BlendsPremultipliedSourceOver) {
    std::vector<uint32_t> pixels(4, 0xFFFFFFFF);
    ui::Surface s(pixels.data(), 2, 2);
    ui::Bitmap b;
    b.width = b.height = 1;
    b.pixels = {0x80000000};  // half black
    s.DrawBitmap(b, 0, 0);
    // The white keeps 255 - 128 = 127 of its strength, 0x7F, and alpha adds up to 128 + 127 = 255.
    EXPECT_EQ(s.Pixel(0, 0), 0xFF7F7F7Fu);
    // Opacity 0 must leave the ground exactly as it was, with no rounding loss.
    s.DrawBitmap(b, 1, 0, 0);
    EXPECT_EQ(s.Pixel(1, 0), 0xFFFFFFFFu);
    ui::CoverageMask m;
    m.width = 2;
    m.height = 1;
    m.alpha = {255, 128};
    s.DrawMask(m, 0, 1, 0xFF7A7A7A, 150);
    EXPECT_EQ(s.Pixel(0, 1), 0xFFB1B1B1u);  // 0x7A at 150/255 over white
    // Coverage and opacity multiply: 128 * 150 / 255 is about 75, and (122 * 75 + 255 * 180) / 255
    // rounds to 216, 0xD8.
    EXPECT_EQ(s.Pixel(1, 1), 0xFFD8D8D8u);
    // Right and bottom are exclusive, so this lets through column 0 in both rows and nothing of
    // column 1.
    RECT clip = {0, 0, 1, 2};
    s.FillRect({0, 0, 2, 2}, 0xFF000000, &clip);
    EXPECT_EQ(s.Pixel(0, 0), 0xFF000000u);
    EXPECT_EQ(s.Pixel(1, 0), 0xFFFFFFFFu);
    // Drawing past the edges is clipped, not wrapped.
    s.DrawBitmap(b, -1, 5);
    // The first mask pixel lands on (1, 1); the second would be at x = 2, outside the surface, and
    // is dropped.
    s.DrawMask(m, 1, 1, 0xFF000000, 255);
    EXPECT_EQ(s.Pixel(1, 1), 0xFF000000u);
}

TEST(Surface, TransparentGroundKeepsAlpha) {
    std::vector<uint32_t> pixels(1, 0);
    ui::Surface s(pixels.data(), 1, 1);
    ui::CoverageMask m;
    m.width = m.height = 1;
    m.alpha = {255};
    s.DrawMask(m, 0, 0, 0xFF7A7A7A, 200);
    // Over a clear ground nothing shines through, so the result is the colour at the opacity
    // itself, 200 = 0xC8, stored premultiplied. Alpha must not be forced to 255 here.
    EXPECT_EQ(s.Pixel(0, 0), ui::Premultiply(0xC87A7A7A));
    EXPECT_EQ(s.Pixel(0, 0) >> 24, 200u);
}

}  // namespace
