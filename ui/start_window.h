// The skinned start window: one layered popup holding windowless units.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/window_description.h"

namespace ui {

enum class Property { CurrentPage, Text, TextColor, Position, Disabled };
enum class Event { Created, Clicked, HoverChanged, UnzipProgress };

// Receives what the kit raises. Never called re-entrantly from a paint.
class EventSink {
public:
    virtual ~EventSink() = default;
    // unit is -1 for the window itself.
    virtual void OnUnitEvent(int unit, Event event, int32_t argument) = 0;
    virtual void OnWindowDestroyed() = 0;
};

struct UnitState {
    UnitDescription desc;
    int parentIndex = -1;  // -1: on the window
    std::string text;      // GBK
    uint32_t textColor = 0xFF000000;
    int32_t position = 0;
    int32_t currentPage = 0;
    bool disabled = false;
    bool hovered = false;
    bool pressed = false;
};

class StartWindow {
public:
    StartWindow() = default;
    ~StartWindow();
    StartWindow(const StartWindow&) = delete;
    StartWindow& operator=(const StartWindow&) = delete;

    // Creates the window and its units, hidden.
    bool Create(const WindowDescription& description, EventSink* sink);
    void Show();
    HWND Handle() const { return hwnd_; }
    bool Exists() const { return hwnd_ != nullptr && IsWindow(hwnd_); }

    int FindUnit(const std::string& gbkName) const;
    int UnitCount() const { return static_cast<int>(units_.size()); }
    const UnitState& Unit(int index) const { return units_[static_cast<size_t>(index)]; }

    // False when the unit does not have the property.
    bool SetInt(int unit, Property property, int32_t value);
    bool SetText(int unit, Property property, const std::string& value);
    bool GetInt(int unit, Property property, int32_t& value) const;
    bool GetText(int unit, Property property, std::string& value) const;

    // Whether a unit is shown: its page is current and its parents are shown.
    bool IsUnitShown(int unit) const;

    // Draws the whole window into a premultiplied BGRA surface (width x height).
    void Render(std::vector<uint32_t>& surface) const;
    int Width() const { return description_.width; }
    int Height() const { return description_.height; }

private:
    static LRESULT CALLBACK WindowProcThunk(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    void Invalidate();
    void Present();
    int HitTest(int x, int y) const;
    RECT UnitRect(int unit) const;  // in window coordinates
    int PanelIndex() const;

    WindowDescription description_;
    std::vector<UnitState> units_;
    EventSink* sink_ = nullptr;
    HWND hwnd_ = nullptr;
    bool redrawPending_ = false;
    int pressedUnit_ = -1;
    int hoverUnit_ = -1;
};

}  // namespace ui
