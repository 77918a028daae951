// The skinned start window: one layered popup holding windowless units. The
// units are drawn into one premultiplied 32-bit surface that is handed to
// UpdateLayeredWindow; the mouse and keyboard are dispatched to them here.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/edit_model.h"
#include "ui/frame_scheduler.h"
#include "ui/gdi_handles.h"
#include "ui/image_store.h"
#include "ui/progress_ring.h"
#include "ui/text_renderer.h"
#include "ui/unit_look.h"
#include "ui/window_description.h"

namespace ui {

enum class Property { CurrentPage, Text, TextColor, Position, Disabled };
enum class Event { Created, Clicked, HoverChanged, UnzipProgress };

// Receives what the kit raises. Never called from inside a paint.
class EventSink {
public:
    virtual ~EventSink() = default;
    // unit is -1 for the window itself.
    virtual void OnUnitEvent(int unit, Event event, int32_t argument) = 0;
    virtual void OnWindowDestroyed() = 0;
};

struct UnitState {
    UnitDescription desc;
    UnitLook look;
    int parentIndex = -1;  // -1: on the window
    std::string text;      // GBK; the edit box keeps its text in edit
    uint32_t textColor = 0xFF000000;
    int32_t position = 0;
    int32_t currentPage = 0;
    bool disabled = false;
    bool hovered = false;
    bool pressed = false;
    bool focused = false;
    EditModel edit;
};

class StartWindow {
public:
    StartWindow();
    ~StartWindow();
    StartWindow(const StartWindow&) = delete;
    StartWindow& operator=(const StartWindow&) = delete;

    // Creates the window and its units, hidden. False when the description
    // cannot be turned into the window (an unknown parent, a missing image).
    bool Create(const WindowDescription& description, EventSink* sink);
    void Show();
    // While blocked, a close request from the system (WM_CLOSE, SC_CLOSE) is ignored.
    void SetCloseBlocked(bool blocked) { closeBlocked_ = blocked; }
    HWND Handle() const { return hwnd_; }
    bool Exists() const { return hwnd_ != nullptr && IsWindow(hwnd_); }

    int FindUnit(const std::string& gbkName) const;
    int UnitCount() const { return static_cast<int>(units_.size()); }
    const UnitState& Unit(int index) const { return units_[static_cast<size_t>(index)]; }

    // A write takes effect at once and is drawn without delay, coalesced with
    // the writes that follow it within one frame interval; a write that leaves
    // the value as it is draws nothing. False when the unit does not have the
    // property.
    bool SetInt(int unit, Property property, int32_t value);
    bool SetText(int unit, Property property, const std::string& value);
    bool GetInt(int unit, Property property, int32_t& value) const;
    bool GetText(int unit, Property property, std::string& value) const;

    // Whether a unit is shown: its page is current and its parents are shown.
    bool IsUnitShown(int unit) const;
    // The unit's box in window coordinates.
    RECT UnitRect(int unit) const;

    // The frame that writes have left pending: drawn now, because the thread is
    // about to wait and a written value must not be held back across the wait;
    // or drawn only if its interval is up, without waiting for the timer's
    // message (which comes only when the queue is read).
    void DrawPendingFrame();
    void DrawDueFrame();

    // Draws the whole window into a premultiplied BGRA buffer (width x height).
    void Render(std::vector<uint32_t>& surface) const;
    int Width() const { return description_.width; }
    int Height() const { return description_.height; }

    // Frames handed to the screen so far (a frame that changes nothing is not
    // handed over), and what the screen shows.
    int FramesDrawn() const { return framesDrawn_; }
    std::vector<uint32_t> LastFrame() const;
    int HoveredUnit() const { return hoverUnit_; }
    int FocusedUnit() const { return focusUnit_; }
    const ImageStore& Images() const { return images_; }

private:
    // Between the edit box's edge and its text.
    static constexpr int kEditPadding = 8;

    struct TextCache {
        bool valid = false;
        std::wstring text;
        TextBlock block;
        std::vector<float> carets;  // edit box only
    };

    static LRESULT CALLBACK WindowProcThunk(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    bool BuildUnits(const WindowDescription& description);
    bool PrepareImages();
    bool CreateSurface();

    // Drawing.
    void Changed();
    void PresentBeforeTimer();
    void Present();
    void RenderInto(class Surface& surface) const;
    void PaintUnit(class Surface& surface, int unit) const;
    const TextCache& Text(int unit) const;
    const Bitmap* Face(int unit, const std::string& name) const;

    // Input.
    int HitTest(int x, int y) const;
    bool RaisesClicked(int unit) const;
    void UpdateHover(int unit);
    void Rehit();
    void Raise(int unit, Event event, int32_t argument);
    void SetFocusUnit(int unit);
    void OnMouseDown(int x, int y);
    void OnMouseUp(int x, int y);
    void OnMouseMove(int x, int y);
    bool OnKeyDown(WPARAM key);
    void OnChar(wchar_t c);
    void EditChanged(int unit);
    void PlaceEditCaret(int unit, int x, bool extend);

    WindowDescription description_;
    std::vector<UnitState> units_;
    std::vector<int> paintOrder_;
    EventSink* sink_ = nullptr;
    HWND hwnd_ = nullptr;

    ImageStore images_;
    std::unique_ptr<TextRenderer> text_;
    mutable std::vector<TextCache> textCache_;
    mutable ProgressRing ring_;
    std::vector<float> editScroll_;

    // The layered window's surface, kept for the window's life; the DC goes
    // before the bitmap selected into it.
    GdiObject surfaceBitmap_;
    MemoryDc surfaceDc_;
    uint32_t* surfaceBits_ = nullptr;
    std::vector<uint32_t> shownFrame_;  // what the screen shows

    FrameScheduler frames_;
    int framesDrawn_ = 0;
    bool closeBlocked_ = false;
    bool rehitPosted_ = false;
    bool trackingMouse_ = false;
    bool selecting_ = false;
    int pressedUnit_ = -1;
    int hoverUnit_ = -1;
    int focusUnit_ = -1;
};

}  // namespace ui
