// The kit's parts that need no window: the edit model, line breaking, frame
// scheduling, PNG decoding and scaling, and blending into a surface.
#include <gtest/gtest.h>
#include <png.h>

#include <string>
#include <vector>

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
    EXPECT_EQ(e.Boundaries(), (std::vector<size_t>{0, 1, 3, 4}));
    e.End(false);
    e.MoveLeft(false);
    EXPECT_EQ(e.Caret(), 3u);
    e.MoveLeft(false);
    EXPECT_EQ(e.Caret(), 1u);
    e.Delete();
    EXPECT_EQ(e.Text(), "ab");
    e.SetCaret(2, false);  // snapped to a boundary
    EXPECT_EQ(e.Caret(), 2u);
    e.SetText("中文");
    EXPECT_EQ(e.Caret(), 0u);
    e.SetCaret(3, false);  // the middle of 文 snaps back to its start
    EXPECT_EQ(e.Caret(), 2u);
    e.Backspace();
    EXPECT_EQ(e.Text(), "文");
}

TEST(EditModel, OperationsTable) {
    struct Step {
        const char* name;
        void (*apply)(ui::EditModel&);
        const char* text;
        size_t caret, anchor;
    };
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
    e.SetCaret(9, true);
    EXPECT_EQ(e.SelectedText(), "\\Tarnel");
    e.Insert({});
    EXPECT_EQ(e.Text(), "C:");
    EXPECT_FALSE(e.HasSelection());
}

// Line breaking --------------------------------------------------------------------

float FixedWidth(std::wstring_view s) {
    float w = 0;
    for (wchar_t c : s) w += c < 0x80 ? 10.0f : 20.0f;
    return w;
}

std::vector<std::wstring> Break(const std::wstring& text, float width) {
    std::vector<std::wstring> lines;
    for (const ui::LineSpan& span : ui::BreakLines(text, width, FixedWidth))
        lines.push_back(text.substr(span.begin, span.end - span.begin));
    return lines;
}

TEST(BreakLines, Table) {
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
        {L"xyz", 5, {L"x", L"y", L"z"}},  // at least one character a line
        {L"\x4E2D\x6587\xFF0C\x6587", 50, {L"\x4E2D", L"\x6587\xFF0C", L"\x6587"}},  // no line begins with a comma
        {L"ab%", 20, {L"a", L"b%"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Break(c.text, c.width), c.lines) << std::string(c.text.begin(), c.text.end());
}

// Frame scheduling ------------------------------------------------------------------

TEST(FrameScheduler, DrawsAtOnceAfterQuietAndOnceAfterABurst) {
    using A = ui::FrameScheduler::Action;
    ui::FrameScheduler s(15000);
    EXPECT_EQ(s.OnChange(1000000), A::DrawNow);
    s.OnFrameDrawn(1000000, 1002000);
    // A burst within the interval: one scheduled frame, however many writes.
    EXPECT_EQ(s.OnChange(1003000), A::Schedule);
    EXPECT_EQ(s.DelayUs(1003000), 14000);
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(s.OnChange(1003000 + i), A::None);
    EXPECT_TRUE(s.Dirty());
    EXPECT_TRUE(s.OnDeadline());
    s.OnFrameDrawn(1017000, 1018000);
    EXPECT_FALSE(s.Dirty());
    // Writes that keep coming without the deadline (no messages processed)
    // still draw once the interval is up.
    EXPECT_EQ(s.OnChange(1020000), A::Schedule);
    EXPECT_EQ(s.OnChange(1033000), A::DrawNow);
    s.OnFrameDrawn(1033000, 1034000);
    EXPECT_FALSE(s.OnDeadline());  // the frame that was scheduled is no longer needed
    EXPECT_EQ(s.OnChange(1040000), A::Schedule);
}

TEST(FrameScheduler, SlowFramesLengthenTheInterval) {
    using A = ui::FrameScheduler::Action;
    ui::FrameScheduler s(15000);
    s.OnFrameDrawn(0, 10000);  // a 10 ms frame: the next may follow 30 ms after it
    EXPECT_EQ(s.IntervalUs(), 30000);
    EXPECT_EQ(s.OnChange(39000), A::Schedule);
    EXPECT_EQ(s.DelayUs(39000), 1000);
    EXPECT_EQ(s.OnChange(40000), A::DrawNow);
    s.OnFrameSkipped(41000);  // rendered, nothing new to show: the interval stays
    EXPECT_EQ(s.IntervalUs(), 30000);
    EXPECT_FALSE(s.Dirty());
    EXPECT_EQ(s.OnChange(50000), A::None);  // the frame scheduled at 39000 is still to come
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
    image.format = PNG_FORMAT_BGRA;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, straightBgra.data(), 0, nullptr);
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, straightBgra.data(), 0, nullptr)) return {};
    out.resize(size);
    return out;
}

TEST(Png, DecodesToPremultipliedPixels) {
    std::string png = EncodePng(2, 2, {0xFF398DFF, 0x80FFFFFF, 0x00123456, 0x40FF0000});
    ui::Bitmap bitmap;
    ASSERT_TRUE(ui::DecodePng(png, bitmap));
    EXPECT_EQ(bitmap.width, 2);
    EXPECT_EQ(bitmap.height, 2);
    EXPECT_EQ(bitmap.pixels, (std::vector<uint32_t>{0xFF398DFF, 0x80808080, 0x00000000, 0x40400000}));
}

TEST(Png, DamagedOrEmptyDataIsRefused) {
    std::string png = EncodePng(4, 4, std::vector<uint32_t>(16, 0xFFFFFFFF));
    ui::Bitmap bitmap;
    EXPECT_FALSE(ui::DecodePng({}, bitmap));
    EXPECT_FALSE(ui::DecodePng("not a png at all", bitmap));
    EXPECT_FALSE(ui::DecodePng(std::string_view(png).substr(0, 20), bitmap));
    std::string damaged = png;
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
    EXPECT_EQ(half.pixels, (std::vector<uint32_t>{0xFF808080, 0x80000080}));
    EXPECT_EQ(ui::ScaleBitmap(b, 4, 2).pixels, b.pixels);
    ui::Bitmap big;
    big.width = big.height = 1600;
    big.pixels.assign(1600u * 1600u, 0xFF0276BC);
    ui::Bitmap small = ui::ScaleBitmap(big, 30, 30);
    EXPECT_EQ(small.pixels, std::vector<uint32_t>(900, 0xFF0276BC));
}

// Surface ---------------------------------------------------------------------------

TEST(Surface, BlendsPremultipliedSourceOver) {
    std::vector<uint32_t> pixels(4, 0xFFFFFFFF);
    ui::Surface s(pixels.data(), 2, 2);
    ui::Bitmap b;
    b.width = b.height = 1;
    b.pixels = {0x80000000};  // half black
    s.DrawBitmap(b, 0, 0);
    EXPECT_EQ(s.Pixel(0, 0), 0xFF7F7F7Fu);
    s.DrawBitmap(b, 1, 0, 0);
    EXPECT_EQ(s.Pixel(1, 0), 0xFFFFFFFFu);
    ui::CoverageMask m;
    m.width = 2;
    m.height = 1;
    m.alpha = {255, 128};
    s.DrawMask(m, 0, 1, 0xFF7A7A7A, 150);
    EXPECT_EQ(s.Pixel(0, 1), 0xFFB1B1B1u);  // 0x7A at 150/255 over white
    EXPECT_EQ(s.Pixel(1, 1), 0xFFD8D8D8u);
    RECT clip = {0, 0, 1, 2};
    s.FillRect({0, 0, 2, 2}, 0xFF000000, &clip);
    EXPECT_EQ(s.Pixel(0, 0), 0xFF000000u);
    EXPECT_EQ(s.Pixel(1, 0), 0xFFFFFFFFu);
    // Drawing past the edges is clipped, not wrapped.
    s.DrawBitmap(b, -1, 5);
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
    EXPECT_EQ(s.Pixel(0, 0), ui::Premultiply(0xC87A7A7A));
    EXPECT_EQ(s.Pixel(0, 0) >> 24, 200u);
}

}  // namespace
