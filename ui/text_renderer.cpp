/*
 * Turns text into coverage masks by drawing it in white on a zeroed bitmap through GDI+'s flat API
 * and keeping the alpha channel. One private object holds the GDI+ session, a tiny graphics
 * context for measuring, the shared string format and a cache of fonts. Measuring and drawing use
 * the same format and rendering hint, so line breaks, alignment and caret positions agree with the
 * drawn glyphs. The session must start before any other GDI+ object is made and end after the last
 * is released.
 */
#include "ui/text_renderer.h"

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "ui/line_break.h"

namespace ui {

namespace gp = Gdiplus;
namespace flat = Gdiplus::DllExports;

namespace {

// The flat API hands out raw pointers, each kind with its own release call; these deleters let
// unique_ptr make it. It skips null pointers, so a failed creation needs no special case.
struct FamilyDeleter {
    void operator()(gp::GpFontFamily* p) const { flat::GdipDeleteFontFamily(p); }
};
struct FontDeleter {
    void operator()(gp::GpFont* p) const { flat::GdipDeleteFont(p); }
};
struct FormatDeleter {
    void operator()(gp::GpStringFormat* p) const { flat::GdipDeleteStringFormat(p); }
};
struct GraphicsDeleter {
    void operator()(gp::GpGraphics* p) const { flat::GdipDeleteGraphics(p); }
};
struct ImageDeleter {
    void operator()(gp::GpBitmap* p) const { flat::GdipDisposeImage(p); }
};
struct BrushDeleter {
    void operator()(gp::GpSolidFill* p) const { flat::GdipDeleteBrush(p); }
};

using FamilyHandle = std::unique_ptr<gp::GpFontFamily, FamilyDeleter>;
using FontHandle = std::unique_ptr<gp::GpFont, FontDeleter>;
using FormatHandle = std::unique_ptr<gp::GpStringFormat, FormatDeleter>;
using GraphicsHandle = std::unique_ptr<gp::GpGraphics, GraphicsDeleter>;
using ImageHandle = std::unique_ptr<gp::GpBitmap, ImageDeleter>;
using BrushHandle = std::unique_ptr<gp::GpSolidFill, BrushDeleter>;

// Grid-fitted anti-aliasing, no ClearType: colour fringes would not survive
// being used as coverage.
constexpr gp::TextRenderingHint kHint = gp::TextRenderingHintAntiAliasGridFit;

}  // namespace

struct TextRenderer::Impl {
    ULONG_PTR token = 0;
    bool started = false;
    FormatHandle format;
    // The one pixel behind measureBitmap. GDI+ uses this memory in place, so it must live as long
    // as the bitmap.
    uint32_t measurePixel = 0;
    ImageHandle measureBitmap;
    GraphicsHandle measureGraphics;
    BrushHandle white;
    // Keyed by the whole spec: face, size and weight. Fonts stay until the renderer is destroyed.
    std::map<FontSpec, FontHandle> fonts;

    // A step that fails leaves its handle null rather than throwing; Ready reports the outcome.
    Impl() {
        gp::GdiplusStartupInput input;
        started = gp::GdiplusStartup(&token, &input, nullptr) == gp::Ok;
        if (!started) return;
        // The typographic format has none of the default format's padding, so
        // measured widths are where the glyphs are drawn.
        gp::GpStringFormat* typographic = nullptr;
        gp::GpStringFormat* own = nullptr;
        // The generic format is shared by all of GDI+, so the flags are changed on a clone.
        if (flat::GdipStringFormatGetGenericTypographic(&typographic) == gp::Ok &&
            flat::GdipCloneStringFormat(typographic, &own) == gp::Ok) {
            format.reset(own);
            INT flags = 0;
            flat::GdipGetStringFormatFlags(own, &flags);
            // Trailing spaces must count, or the caret would not move after typing one. Wrapping
            // is off because lines are already broken before drawing, and clipping is off so that
            // overhanging glyphs stay whole.
            flat::GdipSetStringFormatFlags(own, flags | gp::StringFormatFlagsMeasureTrailingSpaces |
                                                    gp::StringFormatFlagsNoWrap | gp::StringFormatFlagsNoClip);
        }
        gp::GpBitmap* bitmap = nullptr;
        flat::GdipCreateBitmapFromScan0(1, 1, 4, PixelFormat32bppPARGB, reinterpret_cast<BYTE*>(&measurePixel), &bitmap);
        measureBitmap.reset(bitmap);
        gp::GpGraphics* graphics = nullptr;
        if (bitmap) flat::GdipGetImageGraphicsContext(bitmap, &graphics);
        measureGraphics.reset(graphics);
        if (graphics) flat::GdipSetTextRenderingHint(graphics, kHint);
        gp::GpSolidFill* brush = nullptr;
        // The brush must be opaque: the alpha it leaves in a pixel is then the glyph's coverage.
        flat::GdipCreateSolidFill(0xFFFFFFFF, &brush);
        white.reset(brush);
    }

    // Members would be destroyed after this body, too late for GDI+ objects, so they are released
    // by hand before the shutdown.
    ~Impl() {
        fonts.clear();
        white.reset();
        measureGraphics.reset();
        measureBitmap.reset();
        format.reset();
        if (started) gp::GdiplusShutdown(token);
    }

    // The cache keeps ownership of the font returned. Map entries don't move, so the pointer stays
    // valid as more fonts are added.
    gp::GpFont* Font(const FontSpec& spec) {
        auto it = fonts.find(spec);
        if (it != fonts.end()) return it->second.get();
        gp::GpFontFamily* family = nullptr;
        // A face that isn't installed falls back to the system's generic sans serif.
        if (flat::GdipCreateFontFamilyFromName(spec.face.c_str(), nullptr, &family) != gp::Ok) {
            flat::GdipGetGenericFontFamilySansSerif(&family);
        }
        FamilyHandle familyHandle(family);
        gp::GpFont* font = nullptr;
        if (family) {
            flat::GdipCreateFont(family, static_cast<gp::REAL>(spec.pixelSize),
                                 spec.bold ? gp::FontStyleBold : gp::FontStyleRegular, gp::UnitPixel, &font);
        }
        // A null font is stored too, so a spec that failed once isn't tried again.
        return fonts.emplace(spec, FontHandle(font)).first->second.get();
    }

    float Measure(gp::GpFont* font, std::wstring_view text) {
        if (!font || text.empty() || !measureGraphics) return 0;
        // An empty layout rectangle means no limit on width or height.
        gp::RectF layout(0, 0, 0, 0), bounds;
        INT fitted = 0, lines = 0;
        flat::GdipMeasureString(measureGraphics.get(), text.data(), static_cast<INT>(text.size()), font, &layout,
                                format.get(), &bounds, &fitted, &lines);
        // If measuring fails, bounds is still zero, and so is the width.
        return bounds.Width;
    }
};

TextRenderer::TextRenderer() : impl_(std::make_unique<Impl>()) {}

// Defined here because unique_ptr needs the complete Impl to delete it.
TextRenderer::~TextRenderer() = default;

bool TextRenderer::Ready() const { return impl_->started && impl_->format && impl_->measureGraphics && impl_->white; }

float TextRenderer::Measure(const FontSpec& font, std::wstring_view text) { return impl_->Measure(impl_->Font(font), text); }

// Rounded up so that stacked lines don't overlap: 14.2 gives 15. Without a font the result is 1,
// never 0.
int TextRenderer::LineHeight(const FontSpec& font) {
    gp::REAL height = 0;
    gp::GpFont* f = impl_->Font(font);
    if (f && impl_->measureGraphics) flat::GdipGetFontHeight(f, impl_->measureGraphics.get(), &height);
    return std::max(1, static_cast<int>(std::ceil(height)));
}

// Works in box coordinates first: break the text, place each line, find the extent. Then it draws
// into a bitmap of that extent plus padding. Without a font or a ready GDI+ the block comes back
// empty.
TextBlock TextRenderer::Render(const FontSpec& font, std::wstring_view text, int boxWidth, int boxHeight, HAlign h,
                               VAlign v, bool wrap) {
    TextBlock block;
    gp::GpFont* f = impl_->Font(font);
    if (!f || !Ready()) return block;
    auto measure = [&](std::wstring_view s) { return impl_->Measure(f, s); };
    std::vector<LineSpan> lines =
        wrap ? BreakLines(text, static_cast<float>(boxWidth), measure) : std::vector<LineSpan>{{0, text.size()}};
    const int lineHeight = LineHeight(font);
    const int total = static_cast<int>(lines.size()) * lineHeight;
    // Negative when the text is taller than the box: a height of 20 and 30 of text give -5, so the
    // overflow is shared between top and bottom.
    const int top = v == VAlign::Top ? 0 : static_cast<int>(std::lround((boxHeight - total) / 2.0));

    struct Placed {
        // Points into the caller's text, which is enough since it is used within this call.
        std::wstring_view text;
        int x, y;
    };
    std::vector<Placed> placed;
    int minX = 0, maxX = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::wstring_view line = text.substr(lines[i].begin, lines[i].end - lines[i].begin);
        int width = static_cast<int>(std::ceil(measure(line)));
        int x = h == HAlign::Left ? 0 : static_cast<int>(std::lround((boxWidth - width) / 2.0));
        placed.push_back({line, x, top + static_cast<int>(i) * lineHeight});
        minX = std::min(minX, x);
        maxX = std::max(maxX, x + width);
    }
    block.lines = static_cast<int>(lines.size());
    // Room for glyphs that reach past their advance box.
    const int pad = font.pixelSize / 4 + 2;
    // At 12 pixels pad is 5, so an extent of 0 to 70 gives x = -5 and a mask 80 wide.
    block.x = minX - pad;
    block.y = top - pad;
    const int width = maxX - minX + 2 * pad;
    const int height = total + 2 * pad;

    // Zeroed, so untouched pixels mean no coverage. The bitmap draws straight into this vector,
    // which must outlive it and not be resized meanwhile.
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0);
    gp::GpBitmap* bitmap = nullptr;
    flat::GdipCreateBitmapFromScan0(width, height, width * 4, PixelFormat32bppPARGB,
                                    reinterpret_cast<BYTE*>(pixels.data()), &bitmap);
    ImageHandle image(bitmap);
    gp::GpGraphics* graphics = nullptr;
    if (bitmap) flat::GdipGetImageGraphicsContext(bitmap, &graphics);
    GraphicsHandle g(graphics);
    if (!g) return block;
    flat::GdipSetTextRenderingHint(graphics, kHint);
    for (const Placed& p : placed) {
        // Blank lines draw nothing but have already taken up their height.
        if (p.text.empty()) continue;
        gp::RectF layout(static_cast<gp::REAL>(p.x - block.x), static_cast<gp::REAL>(p.y - block.y), 0, 0);
        flat::GdipDrawString(graphics, p.text.data(), static_cast<INT>(p.text.size()), f, &layout, impl_->format.get(),
                             impl_->white.get());
    }
    // Drawing may be deferred; the flush waits until the pixels are written. The graphics goes
    // before the bitmap it draws on.
    flat::GdipFlush(graphics, gp::FlushIntentionSync);
    g.reset();
    image.reset();

    block.mask.width = width;
    block.mask.height = height;
    block.mask.alpha.resize(pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i) block.mask.alpha[i] = static_cast<uint8_t>(pixels[i] >> 24);
    return block;
}

std::vector<float> TextRenderer::CaretOffsets(const FontSpec& font, std::wstring_view text) {
    std::vector<float> offsets(text.size() + 1, 0.0f);
    gp::GpFont* f = impl_->Font(font);
    // Measures every prefix from the start instead of adding up single characters, so each offset
    // is the width of the text as laid out together. The work grows with the square of the length,
    // and without a font all offsets stay 0.
    for (size_t i = 1; i <= text.size(); ++i) offsets[i] = impl_->Measure(f, text.substr(0, i));
    return offsets;
}

}  // namespace ui
