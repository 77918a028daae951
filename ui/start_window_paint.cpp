// Drawing the start window: every shown unit in paint order into one surface.
#include <algorithm>
#include <cmath>

#include "ui/gbk_text.h"
#include "ui/start_window.h"
#include "ui/surface.h"

namespace ui {

namespace {

// Composes a frame in memory and sends its changed part to the screen. Present draws through
// RenderInto into the bitmap behind the layered window, compares the result with shownFrame_, and
// hands over the rectangle that differs. RenderInto lays down the skin, then calls PaintUnit for
// the shown units in paintOrder_, so later units cover earlier ones. PaintUnit gets text masks
// from the cache behind Text and images through Face. Render runs the same drawing into a caller's
// buffer and leaves shownFrame_ and the screen alone.
constexpr uint32_t kSelectionColor = 0xFFBFDBFF;
constexpr uint32_t kCaretColor = 0xFF333333;

}  // namespace

// The cache is keyed by the text alone. Font, box size and alignment are not compared, so changing
// one of them after the first call needs valid reset. Colour may change freely because it is
// applied when the mask is drawn.
const StartWindow::TextCache& StartWindow::Text(int unit) const {
    const UnitState& u = units_[static_cast<size_t>(unit)];
    TextCache& cache = textCache_[static_cast<size_t>(unit)];
    std::wstring wide = GbkToWide(u.desc.kind == UnitKind::EditBoxEx ? u.edit.Text() : u.text);
    if (cache.valid && cache.text == wide) return cache;
    cache.valid = true;
    cache.text = std::move(wide);
    const int w = u.desc.width, h = u.desc.height;
    switch (u.desc.kind) {
        case UnitKind::LabelEx:
            cache.block = text_->Render(u.look.font, cache.text, w, h, u.look.hAlign, u.look.vAlign, true);
            break;
        case UnitKind::ButtonEx:
            cache.block = text_->Render(u.look.font, cache.text, w, h, HAlign::Center, VAlign::Center, false);
            break;
        case UnitKind::EditBoxEx:
            cache.block = text_->Render(u.look.font, cache.text, w, h, HAlign::Left, VAlign::Center, false);
            // Measured from the same string as the mask, so caret and selection positions stay in
            // step with the glyphs.
            cache.carets = text_->CaretOffsets(u.look.font, cache.text);
            break;
        default:
            break;
    }
    return cache;
}

// Null for an empty name; callers then draw nothing for that layer. The image is looked up at the
// unit's own size.
const Picture* StartWindow::Face(int unit, const std::string& name) const {
    const UnitState& u = units_[static_cast<size_t>(unit)];
    return name.empty() ? nullptr : images_.Find(name, u.desc.width, u.desc.height);
}

void StartWindow::PaintUnit(Surface& surface, int unit) const {
    const UnitState& u = units_[static_cast<size_t>(unit)];
    const RECT rc = UnitRect(unit);
    // Pressed over hover over normal; a disabled unit shows its normal face.
    const bool active = !u.disabled;
    // A press shows only while the pointer is still over the unit: pressed but dragged off gives
    // the normal face. A missing pressed image falls back to hover, and a missing hover image to
    // normal.
    const std::string& face = active && u.pressed && u.hovered && !u.look.pressed.empty() ? u.look.pressed
                              : active && u.hovered && !u.look.hover.empty()              ? u.look.hover
                                                                                          : u.look.normal;
    switch (u.desc.kind) {
        case UnitKind::PictureBoxEx:
            if (const Picture* image = Face(unit, u.look.image))
                surface.DrawPicture(*image, rc.left, rc.top, u.look.opacity);
            break;
        case UnitKind::LabelEx: {
            const TextCache& t = Text(unit);
            surface.DrawMask(t.block.mask, rc.left + t.block.x, rc.top + t.block.y, u.textColor, u.look.opacity);
            break;
        }
        case UnitKind::ButtonEx: {
            if (const Picture* image = Face(unit, face)) surface.DrawPicture(*image, rc.left, rc.top);
            const TextCache& t = Text(unit);
            surface.DrawMask(t.block.mask, rc.left + t.block.x, rc.top + t.block.y, u.textColor, u.look.opacity);
            break;
        }
        case UnitKind::ImageButtonEx:
            if (const Picture* image = Face(unit, face)) surface.DrawPicture(*image, rc.left, rc.top, u.look.opacity);
            break;
        case UnitKind::ProgressBarEx: {
            if (const Picture* track = Face(unit, u.look.track)) surface.DrawPicture(*track, rc.left, rc.top);
            const int range = u.look.maximum - u.look.minimum;
            // With minimum 20, maximum 120 and position 45 this is 25 / 100 = 0.25. The cast
            // prevents integer division, and an empty or inverted range gives 0 instead of
            // dividing by zero.
            const double fraction = range > 0 ? static_cast<double>(u.position - u.look.minimum) / range : 0.0;
            const Picture* fill = Face(unit, u.look.fill);
            if (const Bitmap* pixels = fill ? fill->Plain() : nullptr)
                ring_.Draw(surface, *pixels, rc.left, rc.top, fraction);
            break;
        }
        case UnitKind::EditBoxEx: {
            const std::string& background =
                (u.focused || u.hovered) && !u.look.hover.empty() ? u.look.hover : u.look.normal;
            if (const Picture* image = Face(unit, background)) surface.DrawPicture(*image, rc.left, rc.top);
            const TextCache& t = Text(unit);
            // Text starts 8 pixels in but is clipped at 4, so scrolled text may run into half the
            // padding and never over the border. With rc.left 100 and a scroll of 30.4, origin is
            // 78 and the clip begins at 104.
            const RECT clip = {rc.left + kEditPadding / 2, rc.top, rc.right - kEditPadding / 2, rc.bottom};
            const int origin =
                rc.left + kEditPadding - static_cast<int>(std::lround(editScroll_[static_cast<size_t>(unit)]));
            const int lineHeight = text_->LineHeight(u.look.font);
            const int lineTop = rc.top + (u.desc.height - lineHeight) / 2;
            auto caretX = [&](size_t offset) {
                // Carets are indexed by character boundary, not by text offset, hence the
                // conversion. The vector must not be empty, as size() - 1 would wrap.
                size_t i = std::min(u.edit.BoundaryIndex(offset), t.carets.size() - 1);
                return origin + static_cast<int>(std::lround(t.carets[i]));
            };
            // Filled before the text so that the glyphs stay visible on top.
            if (u.edit.HasSelection()) {
                auto [begin, end] = u.edit.Selection();
                surface.FillRect({caretX(begin), lineTop, caretX(end), lineTop + lineHeight}, kSelectionColor, &clip);
            }
            surface.DrawMask(t.block.mask, origin + t.block.x, rc.top + t.block.y, u.look.color, u.look.opacity, &clip);
            // GetFocus sees only the calling thread's focus, so the caret appears only when
            // painting on the window's thread while the window has the keyboard.
            if (u.focused && hwnd_ && GetFocus() == hwnd_) {
                int x = caretX(u.edit.Caret());
                surface.FillRect({x, lineTop, x + 1, lineTop + lineHeight}, kCaretColor, &clip);
            }
            break;
        }
        default:  // the window's skin is the frame's base; the panel draws no headers
            break;
    }
}

void StartWindow::RenderInto(Surface& surface) const {
    // The skin of the whole window is the base of every frame.
    const Picture* skin = nullptr;
    for (const UnitState& u : units_) {
        if (u.desc.kind == UnitKind::WindowEx && !u.look.image.empty())
            skin = images_.Find(u.look.image, description_.width, description_.height);
    }
    // The surface still holds the previous frame, so it must be overwritten or cleared before
    // translucent units are blended onto it.
    if (skin)
        surface.CopyFrom(*skin);
    else
        surface.Clear();
    for (int unit : paintOrder_) {
        if (IsUnitShown(unit)) PaintUnit(surface, unit);
    }
}

void StartWindow::Render(std::vector<uint32_t>& pixels) const {
    pixels.assign(static_cast<size_t>(Width()) * Height(), 0);
    Surface surface(pixels.data(), Width(), Height());
    RenderInto(surface);
}

std::vector<uint32_t> StartWindow::LastFrame() const { return shownFrame_; }

// Once past the first check, each call reports to frames_ exactly once, as skipped or as drawn.
void StartWindow::Present() {
    if (!Exists() || !surfaceBits_) return;
    const int64_t start = MonotonicNowUs();
    // GDI may batch its calls; they must finish before the bitmap's bits are written directly.
    GdiFlush();
    const int w = Width(), h = Height();
    Surface surface(surfaceBits_, w, h);
    RenderInto(surface);
    // Only the part that changed goes to the screen: Wine's X11 driver spends
    // most of a frame on uploading and reshaping the whole window.
    RECT dirty = {w, h, 0, 0};
    // With no earlier frame of this size there is nothing to compare, so the whole window counts
    // as changed.
    if (shownFrame_.size() != static_cast<size_t>(w) * h) {
        shownFrame_.assign(surfaceBits_, surfaceBits_ + static_cast<size_t>(w) * h);
        dirty = {0, 0, w, h};
    } else {
        for (int y = 0; y < h; ++y) {
            const uint32_t* now = surfaceBits_ + static_cast<size_t>(y) * w;
            uint32_t* before = &shownFrame_[static_cast<size_t>(y) * w];
            if (std::equal(now, now + w, before)) continue;
            // These scans need no bounds check because the row is known to differ. If only pixels
            // 2 and 5 differ, left becomes 2 and right 6, one past the last change.
            int left = 0, right = w;
            while (now[left] == before[left]) ++left;
            while (now[right - 1] == before[right - 1]) --right;
            // The rectangle starts inverted, so the first changed row sets it. Row 3 with 2 to 6
            // and row 7 with 4 to 9 give {2, 3, 9, 8}; rows ascend, so the bottom is simply y + 1.
            dirty = {std::min<LONG>(dirty.left, left), std::min<LONG>(dirty.top, y), std::max<LONG>(dirty.right, right),
                     y + 1};
            std::copy(now + left, now + right, before + left);
        }
    }
    // Still inverted when no row differed.
    if (dirty.left >= dirty.right) {  // nothing to show
        frames_.OnFrameSkipped(MonotonicNowUs());
        return;
    }
    SIZE size = {w, h};
    POINT source = {0, 0};
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    UPDATELAYEREDWINDOWINFO info = {};
    info.cbSize = sizeof(info);
    info.psize = &size;
    info.hdcSrc = surfaceDc_.get();
    info.pptSrc = &source;
    info.pblend = &blend;
    info.dwFlags = ULW_ALPHA;
    info.prcDirty = &dirty;
    UpdateLayeredWindowIndirect(hwnd_, &info);
    ++framesDrawn_;
    frames_.OnFrameDrawn(start, MonotonicNowUs());
}

}  // namespace ui
