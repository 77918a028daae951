/*
 * Runs a layered popup window whose contents are a tree of units, addressed by their index in
 * units_, with -1 standing for none. Create builds the unit states, the images and the drawing
 * surface before it makes the window, and Show presents a frame before making it visible. Property
 * writes and input handlers alter the units and then call Changed, which asks the frame scheduler
 * whether to draw now, set a timer or leave it. Window messages come in through WindowProcThunk
 * and WindowProc, move hover, press and focus, and reach the owner as events on the sink.
 */
#include "ui/start_window.h"

#include <windowsx.h>

#include <algorithm>
#include <cmath>

#include "ui/gbk_text.h"

namespace ui {

namespace {

// Posted by the window to itself to look up the hovered unit again; rehitPosted_ keeps a second
// one from being queued while the first is waiting.
constexpr UINT kRehitMessage = WM_APP + 1;
constexpr UINT_PTR kFrameTimer = 1;
constexpr wchar_t kWindowClass[] = L"InstallerStartWindow";

// The high bit of the state means the key is down, which makes the signed result negative.
// GetKeyState answers as of the message being handled, not of this instant.
bool KeyHeld(int key) { return GetKeyState(key) < 0; }

bool HasText(UnitKind kind) {
    return kind == UnitKind::LabelEx || kind == UnitKind::EditBoxEx || kind == UnitKind::ButtonEx;
}

// The clipboard, open for as long as this lives.
class OpenClipboardScope {
public:
    // OpenClipboard fails while another window holds the clipboard open, so callers have to ask
    // IsOpen before using it, and the destructor closes only what was opened here.
    explicit OpenClipboardScope(HWND owner) : open_(OpenClipboard(owner) != FALSE) {}
    ~OpenClipboardScope() {
        if (open_) CloseClipboard();
    }
    OpenClipboardScope(const OpenClipboardScope&) = delete;
    OpenClipboardScope& operator=(const OpenClipboardScope&) = delete;
    bool IsOpen() const { return open_; }

private:
    bool open_;
};

void CopyToClipboard(HWND owner, const std::string& gbk) {
    std::wstring wide = GbkToWide(gbk);
    OpenClipboardScope clipboard(owner);
    if (!clipboard.IsOpen() || !EmptyClipboard()) return;
    // CF_UNICODETEXT data has to be a movable global block ending in a null character, hence the
    // extra element.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (wide.size() + 1) * sizeof(wchar_t));
    if (!block) return;
    if (void* p = GlobalLock(block)) {
        std::copy(wide.c_str(), wide.c_str() + wide.size() + 1, static_cast<wchar_t*>(p));
        GlobalUnlock(block);
        if (SetClipboardData(CF_UNICODETEXT, block)) return;  // the clipboard owns it now
    }
    // Reached when the lock or SetClipboardData failed: the clipboard has not taken the block, so
    // it must be freed here.
    GlobalFree(block);
}

std::string PasteFromClipboard(HWND owner) {
    std::wstring wide;
    {
        OpenClipboardScope clipboard(owner);
        if (!clipboard.IsOpen()) return {};
        HANDLE data = GetClipboardData(CF_UNICODETEXT);
        if (!data) return {};
        if (const auto* p = static_cast<const wchar_t*>(GlobalLock(data))) {
            // The handle belongs to the clipboard: the text is copied out while the clipboard is
            // open, and the block is unlocked but not freed.
            wide = p;
            GlobalUnlock(data);
        }
    }
    // The field holds one line.
    std::erase_if(wide, [](wchar_t c) { return c == L'\r' || c == L'\n'; });
    return WideToGbk(wide);
}

}  // namespace

StartWindow::StartWindow() = default;

StartWindow::~StartWindow() {
    if (hwnd_ && IsWindow(hwnd_)) {
        // The pointer is cleared first so that messages sent during DestroyWindow go to
        // DefWindowProcW instead of an object being torn down. The sink therefore gets no
        // OnWindowDestroyed on this path.
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
}

// Builds units_ in two passes: states first, then parent links, because FindUnit searches the
// finished list. False means that a parent is unknown or does not come before its child.
bool StartWindow::BuildUnits(const WindowDescription& description) {
    units_.clear();
    for (const auto& d : description.units) {
        UnitState u;
        u.desc = d;
        u.look = ReadUnitLook(d);
        u.text = d.text;
        u.textColor = u.look.color;
        // std::clamp needs its upper bound to be no less than its lower one. With a minimum of 10
        // and a maximum of 5 both bounds become 10, and so does the position.
        u.position = std::clamp(u.look.position, u.look.minimum, std::max(u.look.minimum, u.look.maximum));
        u.currentPage = u.look.currentPage;
        u.disabled = u.look.disabled;
        if (d.kind == UnitKind::EditBoxEx) u.edit.SetText(d.text);
        units_.push_back(std::move(u));
    }
    // Parents come before their children, so the units form a tree.
    for (size_t i = 0; i < units_.size(); ++i) {
        UnitState& u = units_[i];
        if (u.desc.parent == description.name) continue;
        u.parentIndex = FindUnit(u.desc.parent);
        // Requiring a smaller index than the child's rules out cycles and a unit that is its own
        // parent. The walks up the parents in IsUnitShown and UnitRect, and the recursion below,
        // rely on this to end.
        if (u.parentIndex < 0 || u.parentIndex >= static_cast<int>(i)) return false;
    }
    // Paint order: each unit, then its children, siblings in description order.
    paintOrder_.clear();
    // A lambda cannot name itself, so it is handed itself as an argument. For units A, B, C with C
    // a child of A, the order becomes A, C, B.
    auto visit = [&](auto&& self, int parent) -> void {
        for (int i = 0; i < UnitCount(); ++i) {
            if (units_[static_cast<size_t>(i)].parentIndex != parent) continue;
            paintOrder_.push_back(i);
            self(self, i);
        }
    };
    visit(visit, -1);
    // Both lists run parallel to units_ and share its indexes, so they are reset whenever the
    // units are rebuilt.
    textCache_.assign(units_.size(), {});
    editScroll_.assign(units_.size(), 0.0f);
    return true;
}

// Collects the image names together with the size at which each unit shows them, and has the image
// store prepare them in one go. A name in look.images that does not exist fails the whole call,
// even if no request below would use it.
bool StartWindow::PrepareImages() {
    std::vector<ImageRequest> requests;
    for (const UnitState& u : units_) {
        for (const std::string& name : u.look.images) {
            if (!images_.Exists(name)) return false;
        }
        const int w = u.desc.width, h = u.desc.height;
        switch (u.desc.kind) {
            case UnitKind::WindowEx:
                // The window's background takes the size of the window, not that of the unit.
                if (!u.look.image.empty()) requests.push_back({u.look.image, description_.width, description_.height});
                break;
            case UnitKind::PictureBoxEx:
                if (!u.look.image.empty()) requests.push_back({u.look.image, w, h});
                break;
            case UnitKind::ButtonEx:
            case UnitKind::ImageButtonEx:
            case UnitKind::EditBoxEx:
                for (const std::string* face : {&u.look.normal, &u.look.hover, &u.look.pressed}) {
                    if (!face->empty()) requests.push_back({*face, w, h});
                }
                break;
            case UnitKind::ProgressBarEx:
                for (const std::string* face : {&u.look.track, &u.look.fill}) {
                    if (!face->empty()) requests.push_back({*face, w, h});
                }
                break;
            default:
                break;
        }
    }
    return images_.Prepare(requests);
}

bool StartWindow::CreateSurface() {
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = description_.width;
    bi.bmiHeader.biHeight = -description_.height;  // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    // The pixel memory belongs to the bitmap, so surfaceBits_ is valid only as long as
    // surfaceBitmap_ lives. Selecting the bitmap into the DC lets GDI calls and direct pixel
    // writes reach the same memory.
    surfaceBitmap_.reset(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    surfaceDc_.reset(CreateCompatibleDC(nullptr));
    if (!surfaceBitmap_.get() || !bits || !surfaceDc_.get()) return false;
    SelectObject(surfaceDc_.get(), surfaceBitmap_.get());
    surfaceBits_ = static_cast<uint32_t*>(bits);
    return true;
}

bool StartWindow::Create(const WindowDescription& description, EventSink* sink) {
    description_ = description;
    // Null is accepted, since the places here that use the sink check it. It is set before the
    // window exists because WM_DESTROY reports to it.
    sink_ = sink;
    if (!BuildUnits(description)) return false;
    text_ = std::make_unique<TextRenderer>();
    if (!text_->Ready() || !PrepareImages() || !CreateSurface()) return false;

    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = WindowProcThunk;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = kWindowClass;
    if (!description.icon.empty()) {
        std::wstring icon = GbkToWide(description.icon);
        wc.hIcon = static_cast<HICON>(LoadImageW(instance, icon.c_str(), IMAGE_ICON, 32, 32, 0));
        wc.hIconSm = static_cast<HICON>(LoadImageW(instance, icon.c_str(), IMAGE_ICON, 16, 16, 0));
    }
    RegisterClassExW(&wc);  // fails harmlessly when already registered

    std::wstring title = GbkToWide(description.title);
    // The result is not needed: WindowProcThunk stores hwnd_ during WM_NCCREATE, so handlers that
    // run before this call returns already have it. The last argument carries the object to that
    // message.
    CreateWindowExW(WS_EX_LAYERED | WS_EX_APPWINDOW, kWindowClass, title.c_str(),
                    WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX, description.left, description.top, description.width,
                    description.height, nullptr, nullptr, instance, this);
    return hwnd_ != nullptr;
}

void StartWindow::Show() {
    if (!Exists()) return;
    // Changed ignores a hidden window, so the writes made before this point are drawn here, and
    // the window appears with its contents in place.
    Present();
    ShowWindow(hwnd_, SW_SHOW);
}

// A linear search comparing the GBK bytes exactly. With duplicate names the first unit wins, and
// the later ones can be reached by index only.
int StartWindow::FindUnit(const std::string& gbkName) const {
    for (size_t i = 0; i < units_.size(); ++i) {
        if (units_[i].desc.name == gbkName) return static_cast<int>(i);
    }
    return -1;
}

// Walks from the unit to the root. A unit on the way that has a page number must match the current
// page of the nearest TabPanelEx above it, so switching a page also hides everything nested in it.
// A numbered page with no panel above it counts as hidden.
bool StartWindow::IsUnitShown(int unit) const {
    if (unit < 0 || unit >= UnitCount()) return false;
    if (units_[static_cast<size_t>(unit)].desc.kind == UnitKind::Zip) return false;
    for (int i = unit; i >= 0; i = units_[static_cast<size_t>(i)].parentIndex) {
        const UnitState& u = units_[static_cast<size_t>(i)];
        if (u.desc.page < 0) continue;
        int panel = u.parentIndex;
        while (panel >= 0 && units_[static_cast<size_t>(panel)].desc.kind != UnitKind::TabPanelEx)
            panel = units_[static_cast<size_t>(panel)].parentIndex;
        if (panel < 0 || units_[static_cast<size_t>(panel)].currentPage != u.desc.page) return false;
    }
    return true;
}

// Positions are relative to the parent, so the offsets of the ancestors are added up: a unit at
// left 10 in a parent at left 100 starts at 110. The index must be valid; it is not checked here.
RECT StartWindow::UnitRect(int unit) const {
    const UnitState& u = units_[static_cast<size_t>(unit)];
    RECT rc = {u.desc.left, u.desc.top, u.desc.left + u.desc.width, u.desc.top + u.desc.height};
    for (int p = u.parentIndex; p >= 0; p = units_[static_cast<size_t>(p)].parentIndex) {
        OffsetRect(&rc, units_[static_cast<size_t>(p)].desc.left, units_[static_cast<size_t>(p)].desc.top);
    }
    return rc;
}

// Properties ------------------------------------------------------------------

// A write that leaves the value as it is returns before Changed: a progress
// report per 10 KiB read mostly repeats the ring's value and the label's text,
// and then costs no frame and no timer.
bool StartWindow::SetInt(int unit, Property property, int32_t value) {
    if (unit < 0 || unit >= UnitCount()) return false;
    UnitState& u = units_[static_cast<size_t>(unit)];
    switch (property) {
        case Property::CurrentPage:
            if (u.desc.kind != UnitKind::TabPanelEx) return false;
            if (u.currentPage == value) return true;
            u.currentPage = value;
            // The page switch may have hidden the focused unit, which would otherwise keep the
            // focus out of sight.
            if (focusUnit_ >= 0 && !IsUnitShown(focusUnit_)) SetFocusUnit(-1);
            break;
        case Property::TextColor:
            if (u.desc.kind != UnitKind::LabelEx) return false;
            if (u.textColor == static_cast<uint32_t>(value)) return true;
            u.textColor = static_cast<uint32_t>(value);
            break;
        case Property::Position: {
            if (u.desc.kind != UnitKind::ProgressBarEx) return false;
            // Clamped before the comparison, so repeated reports beyond the end change nothing:
            // with a range of 0 to 100, a write of 150 and then 200 both mean 100, and the second
            // returns early.
            const int32_t position = std::clamp(value, u.look.minimum, std::max(u.look.minimum, u.look.maximum));
            if (u.position == position) return true;
            u.position = position;
            break;
        }
        case Property::Disabled:
            if (u.desc.kind == UnitKind::Zip) return false;
            if (u.disabled == (value != 0)) return true;
            u.disabled = value != 0;
            if (u.disabled && focusUnit_ == unit) SetFocusUnit(-1);
            break;
        case Property::Text:
            return false;
    }
    if (property == Property::CurrentPage || property == Property::Disabled) {
        // A unit that left the screen or stopped taking the mouse lets go of it.
        if (pressedUnit_ >= 0 && (units_[static_cast<size_t>(pressedUnit_)].disabled || !IsUnitShown(pressedUnit_))) {
            // The mouse capture stays as it is. OnMouseUp releases it later and, finding no
            // pressed unit, raises no click.
            units_[static_cast<size_t>(pressedUnit_)].pressed = false;
            pressedUnit_ = -1;
        }
        // Hover follows on the next pass of the message loop, not inside the writer.
        if (!rehitPosted_ && Exists()) rehitPosted_ = PostMessageW(hwnd_, kRehitMessage, 0, 0) != FALSE;
    }
    Changed();
    return true;
}

bool StartWindow::SetText(int unit, Property property, const std::string& value) {
    if (unit < 0 || unit >= UnitCount() || property != Property::Text) return false;
    UnitState& u = units_[static_cast<size_t>(unit)];
    if (!HasText(u.desc.kind)) return false;
    if (u.desc.kind == UnitKind::EditBoxEx) {
        // An edit box keeps its text in its model, not in u.text. EditChanged then fits the scroll
        // offset to the new text and calls Changed itself.
        u.edit.SetText(value);
        EditChanged(unit);
        return true;
    }
    if (u.text == value) return true;
    u.text = value;
    Changed();
    return true;
}

// Accepts the same pairs of unit kind and property as SetInt. On false the output is left
// untouched.
bool StartWindow::GetInt(int unit, Property property, int32_t& value) const {
    if (unit < 0 || unit >= UnitCount()) return false;
    const UnitState& u = units_[static_cast<size_t>(unit)];
    switch (property) {
        case Property::CurrentPage:
            if (u.desc.kind != UnitKind::TabPanelEx) return false;
            value = u.currentPage;
            return true;
        case Property::TextColor:
            if (u.desc.kind != UnitKind::LabelEx) return false;
            value = static_cast<int32_t>(u.textColor);
            return true;
        case Property::Position:
            if (u.desc.kind != UnitKind::ProgressBarEx) return false;
            value = u.position;
            return true;
        case Property::Disabled:
            if (u.desc.kind == UnitKind::Zip) return false;
            value = u.disabled ? 1 : 0;
            return true;
        case Property::Text:
            return false;
    }
    return false;
}

bool StartWindow::GetText(int unit, Property property, std::string& value) const {
    if (unit < 0 || unit >= UnitCount() || property != Property::Text) return false;
    const UnitState& u = units_[static_cast<size_t>(unit)];
    if (!HasText(u.desc.kind)) return false;
    value = u.desc.kind == UnitKind::EditBoxEx ? u.edit.Text() : u.text;
    return true;
}

// Frames ----------------------------------------------------------------------

void StartWindow::Changed() {
    // A hidden window is drawn by Show.
    if (!Exists() || !IsWindowVisible(hwnd_)) return;
    switch (frames_.OnChange(MonotonicNowUs())) {
        case FrameScheduler::Action::DrawNow:
            PresentBeforeTimer();  // a timer set for an earlier write would draw again too soon
            break;
        case FrameScheduler::Action::Schedule: {
            // Rounded up to whole milliseconds so that the timer does not fall before the
            // deadline: 1200 microseconds become 2 ms, where plain division would give 1.
            UINT ms = static_cast<UINT>((frames_.DelayUs(MonotonicNowUs()) + 999) / 1000);
            SetTimer(hwnd_, kFrameTimer, std::max(1u, ms), nullptr);
            break;
        }
        case FrameScheduler::Action::None:
            break;
    }
}

// Draws whatever has changed without waiting for the timer message, whereas DrawDueFrame draws
// only once the scheduler says that the frame's time has come.
void StartWindow::DrawPendingFrame() {
    if (frames_.Dirty()) PresentBeforeTimer();
}

void StartWindow::DrawDueFrame() {
    if (frames_.Due(MonotonicNowUs())) PresentBeforeTimer();
}

void StartWindow::PresentBeforeTimer() {
    // The timer and the scheduler's record of it have to go together; otherwise the scheduler
    // would count on a timer that no longer runs.
    if (frames_.Scheduled()) {
        if (Exists()) KillTimer(hwnd_, kFrameTimer);
        frames_.Unschedule();
    }
    Present();
}

// Input -----------------------------------------------------------------------

int StartWindow::HitTest(int x, int y) const {
    POINT pt = {x, y};
    // The reverse of the paint order, so the unit drawn last, on top, is found first, and children
    // are tried before their parent.
    for (auto it = paintOrder_.rbegin(); it != paintOrder_.rend(); ++it) {
        const UnitState& u = units_[static_cast<size_t>(*it)];
        // Skipped units let the mouse through to whatever lies beneath them: over a disabled
        // button the answer may be the panel behind it.
        if (u.look.mouse == MouseMode::Pass || u.disabled || !IsUnitShown(*it)) continue;
        RECT rc = UnitRect(*it);
        if (PtInRect(&rc, pt)) return *it;
    }
    return -1;
}

bool StartWindow::RaisesClicked(int unit) const {
    UnitKind kind = units_[static_cast<size_t>(unit)].desc.kind;
    return kind == UnitKind::ButtonEx || kind == UnitKind::ImageButtonEx || kind == UnitKind::LabelEx;
}

void StartWindow::Raise(int unit, Event event, int32_t argument) {
    if (sink_) sink_->OnUnitEvent(unit, event, argument);
}

// Moves the hover and tells labels about it, the one left first. The index and both flags are
// settled before an event is raised, because a handler may write properties or look at the units.
void StartWindow::UpdateHover(int unit) {
    if (unit == hoverUnit_) return;
    const int left = hoverUnit_;
    hoverUnit_ = unit;
    if (left >= 0) units_[static_cast<size_t>(left)].hovered = false;
    if (unit >= 0) units_[static_cast<size_t>(unit)].hovered = true;
    Changed();
    if (left >= 0 && units_[static_cast<size_t>(left)].desc.kind == UnitKind::LabelEx)
        Raise(left, Event::HoverChanged, 0);
    // The handler of the first event may have moved the hover again, in which case the entry into
    // this unit is no longer reported.
    if (unit >= 0 && hoverUnit_ == unit && units_[static_cast<size_t>(unit)].desc.kind == UnitKind::LabelEx)
        Raise(unit, Event::HoverChanged, 1);
}

void StartWindow::Rehit() {
    // Cleared first, so that a property write made by a hover handler below can post a new
    // request.
    rehitPosted_ = false;
    POINT pt;
    // The cursor may have left the window, or another window may cover it at that point; either
    // way nothing here is hovered.
    if (!trackingMouse_ || !GetCursorPos(&pt) || WindowFromPoint(pt) != hwnd_ || !ScreenToClient(hwnd_, &pt)) {
        UpdateHover(-1);
        return;
    }
    UpdateHover(HitTest(pt.x, pt.y));
}

// This is the focus among the units, separate from the keyboard focus of the window. OnMouseDown
// gives it to edit boxes only, and the key handlers count on that when they use the unit's edit
// model.
void StartWindow::SetFocusUnit(int unit) {
    if (unit == focusUnit_) return;
    if (focusUnit_ >= 0) units_[static_cast<size_t>(focusUnit_)].focused = false;
    focusUnit_ = unit;
    if (unit >= 0) units_[static_cast<size_t>(unit)].focused = true;
    Changed();
}

void StartWindow::OnMouseMove(int x, int y) {
    if (!trackingMouse_) {
        // A leave request is used up by the WM_MOUSELEAVE it produces, so it is made anew on the
        // first move after the mouse returns.
        TRACKMOUSEEVENT track = {sizeof(track), TME_LEAVE, hwnd_, 0};
        trackingMouse_ = TrackMouseEvent(&track) != FALSE;
    }
    // With the capture held, x may lie outside the field while dragging; the caret then goes to
    // the nearest end of the text, and EditChanged scrolls it into view.
    if (selecting_ && focusUnit_ >= 0) PlaceEditCaret(focusUnit_, x, true);
    UpdateHover(HitTest(x, y));
}

void StartWindow::OnMouseDown(int x, int y) {
    const int hit = HitTest(x, y);
    pressedUnit_ = hit;
    if (hit >= 0) {
        units_[static_cast<size_t>(hit)].pressed = true;
        // The capture brings the button's release here even when it happens outside the window.
        SetCapture(hwnd_);
    }
    if (hit >= 0 && units_[static_cast<size_t>(hit)].desc.kind == UnitKind::EditBoxEx) {
        SetFocusUnit(hit);
        PlaceEditCaret(hit, x, KeyHeld(VK_SHIFT));
        selecting_ = true;
    } else {
        SetFocusUnit(-1);
    }
    Changed();
}

void StartWindow::OnMouseUp(int x, int y) {
    selecting_ = false;
    const int released = pressedUnit_;
    pressedUnit_ = -1;  // before ReleaseCapture, whose WM_CAPTURECHANGED comes at once
    if (GetCapture() == hwnd_) ReleaseCapture();
    if (released < 0) return;
    units_[static_cast<size_t>(released)].pressed = false;
    Changed();
    // A click needs press and release on the same unit. The fresh hit test also drops it if the
    // unit was hidden or disabled in between. The event comes last, when the press is fully
    // undone.
    if (HitTest(x, y) == released && RaisesClicked(released)) Raise(released, Event::Clicked, 0);
}

void StartWindow::PlaceEditCaret(int unit, int x, bool extend) {
    const TextCache& cache = Text(unit);
    const RECT rc = UnitRect(unit);
    // Converts the window coordinate into one along the unscrolled text, the scale in which the
    // caret positions are kept.
    const float local = static_cast<float>(x - rc.left - kEditPadding) + editScroll_[static_cast<size_t>(unit)];
    size_t nearest = 0;
    for (size_t i = 1; i < cache.carets.size(); ++i) {
        // The strict comparison gives a tie to the left position. With carets at 0, 8 and 16 and a
        // click at 11, the distances are 11, 3 and 5, so index 1 is taken.
        if (std::fabs(cache.carets[i] - local) < std::fabs(cache.carets[nearest] - local)) nearest = i;
    }
    EditModel& edit = units_[static_cast<size_t>(unit)].edit;
    const std::vector<size_t> boundaries = edit.Boundaries();
    // Caret positions and boundaries are matched by index; the min keeps the index within the
    // boundaries if the two lists differ in length.
    edit.SetCaret(boundaries[std::min(nearest, boundaries.size() - 1)], extend);
    EditChanged(unit);
}

void StartWindow::EditChanged(int unit) {
    // Keep the caret inside the field.
    const UnitState& u = units_[static_cast<size_t>(unit)];
    const TextCache& cache = Text(unit);
    const size_t index = std::min(u.edit.BoundaryIndex(u.edit.Caret()), cache.carets.size() - 1);
    const float caret = cache.carets[index];
    const float inner = static_cast<float>(u.desc.width - 2 * kEditPadding);
    float& scroll = editScroll_[static_cast<size_t>(unit)];
    // Scrolls by the least that shows the caret. In a field 100 wide, a caret at 130 gives a
    // scroll of 30; moving it back to 10 then gives 10.
    if (caret - scroll > inner) scroll = caret - inner;
    if (caret - scroll < 0) scroll = caret;
    // Takes back scroll that shortened text no longer needs: text 80 wide in a field of 100 always
    // ends at 0.
    scroll = std::clamp(scroll, 0.0f, std::max(0.0f, cache.carets.back() - inner));
    Changed();
}

// True means that the key was used up. On false WindowProc passes it to DefWindowProcW, as with a
// plain A, C, X or V, which is typed through OnChar instead.
bool StartWindow::OnKeyDown(WPARAM key) {
    if (focusUnit_ < 0 || !IsUnitShown(focusUnit_) || units_[static_cast<size_t>(focusUnit_)].disabled) return false;
    EditModel& edit = units_[static_cast<size_t>(focusUnit_)].edit;
    const bool shift = KeyHeld(VK_SHIFT), control = KeyHeld(VK_CONTROL);
    switch (key) {
        case VK_LEFT:
            edit.MoveLeft(shift);
            break;
        case VK_RIGHT:
            edit.MoveRight(shift);
            break;
        case VK_HOME:
            edit.Home(shift);
            break;
        case VK_END:
            edit.End(shift);
            break;
        case VK_BACK:
            edit.Backspace();
            break;
        case VK_DELETE:
            edit.Delete();
            break;
        case 'A':
            if (!control) return false;
            edit.SelectAll();
            break;
        case 'C':
            if (!control) return false;
            if (edit.HasSelection()) CopyToClipboard(hwnd_, edit.SelectedText());
            break;
        case 'X':
            if (!control) return false;
            if (edit.HasSelection()) {
                CopyToClipboard(hwnd_, edit.SelectedText());
                edit.Insert({});
            }
            break;
        case 'V':
            if (!control) return false;
            edit.Insert(PasteFromClipboard(hwnd_));
            break;
        default:
            return false;
    }
    // Needed even when only the caret moved, since the field may have to scroll to follow it.
    EditChanged(focusUnit_);
    return true;
}

void StartWindow::OnChar(wchar_t c) {
    if (focusUnit_ < 0 || !IsUnitShown(focusUnit_) || units_[static_cast<size_t>(focusUnit_)].disabled) return;
    if (c < 0x20 || c == 0x7F || KeyHeld(VK_CONTROL)) return;  // control keys are handled as keys
    std::string gbk = WideToGbk(std::wstring_view(&c, 1));
    if (gbk.empty()) return;
    units_[static_cast<size_t>(focusUnit_)].edit.Insert(gbk);
    EditChanged(focusUnit_);
}

// Window procedure --------------------------------------------------------------

LRESULT CALLBACK StartWindow::WindowProcThunk(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The first message that carries the object's pointer. Messages that arrive before it, or
    // after the destructor has cleared the pointer, get the default handling below.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        auto* self = static_cast<StartWindow*>(create->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->hwnd_ = hwnd;
    }
    auto* self = reinterpret_cast<StartWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
    return self->WindowProc(hwnd, message, wParam, lParam);
}

LRESULT StartWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_TIMER:
            if (wParam != kFrameTimer) break;
            // A window timer repeats until it is killed, while the scheduler expects one deadline
            // per request.
            KillTimer(hwnd, kFrameTimer);
            if (frames_.OnDeadline()) Present();
            return 0;
        case kRehitMessage:
            Rehit();
            return 0;
        case WM_MOUSEMOVE:
            OnMouseMove(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            return 0;
        case WM_MOUSELEAVE:
            trackingMouse_ = false;
            UpdateHover(-1);
            return 0;
        case WM_LBUTTONDOWN:
            OnMouseDown(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            return 0;
        case WM_LBUTTONUP:
            OnMouseUp(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            return 0;
        case WM_CAPTURECHANGED:
            // Another window took the capture, so the press is dropped without a click. After
            // OnMouseUp nothing is pressed any more and this does nothing.
            if (pressedUnit_ >= 0 && reinterpret_cast<HWND>(lParam) != hwnd) {
                units_[static_cast<size_t>(pressedUnit_)].pressed = false;
                pressedUnit_ = -1;
                selecting_ = false;
                Changed();
            }
            return 0;
        case WM_SETCURSOR:
            if (LOWORD(lParam) == HTCLIENT) {
                LPCTSTR cursor = IDC_ARROW;
                if (hoverUnit_ >= 0) {
                    const UnitState& u = units_[static_cast<size_t>(hoverUnit_)];
                    if (u.look.mouse == MouseMode::Hand)
                        cursor = IDC_HAND;
                    else if (u.desc.kind == UnitKind::EditBoxEx)
                        cursor = IDC_IBEAM;
                }
                SetCursor(LoadCursor(nullptr, cursor));
                return TRUE;
            }
            break;
        case WM_KEYDOWN:
            if (OnKeyDown(wParam)) return 0;
            break;
        case WM_CHAR:
            OnChar(static_cast<wchar_t>(wParam));
            return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            Changed();  // the caret shows only while the window has the focus
            break;
        case WM_CLOSE:
            if (closeBlocked_) return 0;
            break;
        case WM_SYSCOMMAND:
            // The system uses the low four bits of the command itself, so they are masked off
            // before comparing. Blocking here covers the system menu and Alt+F4; the WM_CLOSE case
            // covers a close message sent directly.
            if ((wParam & 0xFFF0) == SC_CLOSE && closeBlocked_) return 0;
            break;
        case WM_DESTROY:
            KillTimer(hwnd, kFrameTimer);
            // Cleared before the sink is told, so that its handler no longer finds a window to
            // draw to or post to.
            hwnd_ = nullptr;
            if (sink_) sink_->OnWindowDestroyed();
            return 0;
        default:
            break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace ui
