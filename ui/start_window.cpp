#include "ui/start_window.h"

#include <windowsx.h>

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

constexpr UINT kRedrawMessage = WM_APP + 1;
constexpr char kWindowClass[] = "InstallerStartWindow";

std::string StyleString(const nlohmann::json& style, const char* key) {
    auto it = style.find(key);
    return (it != style.end() && it->is_string()) ? it->get<std::string>() : std::string();
}

uint32_t ParseColor(const std::string& text, uint32_t fallback) {
    if (text.empty()) return fallback;
    return static_cast<uint32_t>(std::stoul(text, nullptr, 16));
}

bool TakesMouse(const UnitState& u) {
    if (u.desc.kind == UnitKind::Zip || u.desc.kind == UnitKind::WindowEx || u.desc.kind == UnitKind::TabPanelEx) return false;
    return StyleString(u.desc.style, "mouse") != "pass";
}

// Premultiplied colour over the surface pixel with a coverage of 0..1.
void Blend(uint32_t& dst, uint32_t argb, double coverage) {
    double a = ((argb >> 24) & 0xFF) / 255.0 * coverage;
    if (a <= 0) return;
    auto channel = [&](int shift) {
        double src = ((argb >> shift) & 0xFF) * a;
        double d = (dst >> shift) & 0xFF;
        return static_cast<uint32_t>(std::lround(src + d * (1 - a)));
    };
    uint32_t outA = static_cast<uint32_t>(std::lround(a * 255 + ((dst >> 24) & 0xFF) * (1 - a)));
    dst = (outA << 24) | (channel(16) << 16) | (channel(8) << 8) | channel(0);
}

// Coverage of a pixel centre by a rounded rectangle.
double RoundRectCoverage(double px, double py, double l, double t, double r, double b, double radius) {
    double cx = std::clamp(px, l + radius, r - radius);
    double cy = std::clamp(py, t + radius, b - radius);
    double d = std::hypot(px - cx, py - cy) - radius;
    return std::clamp(0.5 - d, 0.0, 1.0);
}

void FillRoundRect(std::vector<uint32_t>& s, int width, int height, RECT rc, double radius, uint32_t argb) {
    for (int y = std::max<int>(rc.top, 0); y < std::min<int>(rc.bottom, height); ++y) {
        for (int x = std::max<int>(rc.left, 0); x < std::min<int>(rc.right, width); ++x) {
            double c = RoundRectCoverage(x + 0.5, y + 0.5, rc.left, rc.top, rc.right, rc.bottom, radius);
            if (c > 0) Blend(s[static_cast<size_t>(y) * width + x], argb, c);
        }
    }
}

}  // namespace

StartWindow::~StartWindow() {
    if (hwnd_ && IsWindow(hwnd_)) {
        SetWindowLongPtrA(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
}

bool StartWindow::Create(const WindowDescription& description, EventSink* sink) {
    description_ = description;
    sink_ = sink;
    units_.clear();
    for (const auto& d : description.units) {
        UnitState u;
        u.desc = d;
        u.text = d.text;
        u.textColor = ParseColor(StyleString(d.style, "color"), 0xFF000000);
        if (auto it = d.style.find("disabled"); it != d.style.end() && it->is_boolean()) u.disabled = it->get<bool>();
        if (auto it = d.style.find("currentPage"); it != d.style.end() && it->is_number_integer())
            u.currentPage = it->get<int>();
        units_.push_back(std::move(u));
    }
    for (auto& u : units_) {
        u.parentIndex = (u.desc.parent == description.name) ? -1 : FindUnit(u.desc.parent);
        if (u.parentIndex < 0 && u.desc.parent != description.name) return false;
    }

    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = WindowProcThunk;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = kWindowClass;
    if (!description.icon.empty()) {
        wc.hIcon = static_cast<HICON>(LoadImageA(instance, description.icon.c_str(), IMAGE_ICON, 32, 32, 0));
        wc.hIconSm = static_cast<HICON>(LoadImageA(instance, description.icon.c_str(), IMAGE_ICON, 16, 16, 0));
    }
    RegisterClassExA(&wc);  // fails harmlessly when already registered

    hwnd_ = CreateWindowExA(WS_EX_LAYERED | WS_EX_APPWINDOW, kWindowClass, description.title.c_str(), WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX,
                            description.left, description.top, description.width, description.height, nullptr,
                            nullptr, instance, this);
    return hwnd_ != nullptr;
}

void StartWindow::Show() {
    if (!Exists()) return;
    Present();
    ShowWindow(hwnd_, SW_SHOW);
    UpdateWindow(hwnd_);
}

int StartWindow::FindUnit(const std::string& gbkName) const {
    for (size_t i = 0; i < units_.size(); ++i) {
        if (units_[i].desc.name == gbkName) return static_cast<int>(i);
    }
    return -1;
}

int StartWindow::PanelIndex() const {
    for (size_t i = 0; i < units_.size(); ++i) {
        if (units_[i].desc.kind == UnitKind::TabPanelEx) return static_cast<int>(i);
    }
    return -1;
}

bool StartWindow::IsUnitShown(int unit) const {
    for (int i = unit; i >= 0; i = units_[static_cast<size_t>(i)].parentIndex) {
        const UnitState& u = units_[static_cast<size_t>(i)];
        if (u.desc.kind == UnitKind::Zip) return false;
        if (u.desc.page >= 0) {
            int owner = i;
            while (owner >= 0 && units_[static_cast<size_t>(owner)].desc.kind != UnitKind::TabPanelEx)
                owner = units_[static_cast<size_t>(owner)].parentIndex;
            if (owner < 0 || units_[static_cast<size_t>(owner)].currentPage != u.desc.page) return false;
        }
    }
    return true;
}

bool StartWindow::SetInt(int unit, Property property, int32_t value) {
    if (unit < 0 || unit >= UnitCount()) return false;
    UnitState& u = units_[static_cast<size_t>(unit)];
    switch (property) {
        case Property::CurrentPage:
            if (u.desc.kind != UnitKind::TabPanelEx) return false;
            u.currentPage = value;
            break;
        case Property::TextColor:
            if (u.desc.kind != UnitKind::LabelEx) return false;
            u.textColor = static_cast<uint32_t>(value);
            break;
        case Property::Position:
            if (u.desc.kind != UnitKind::ProgressBarEx) return false;
            u.position = std::clamp<int32_t>(value, 0, 300);
            break;
        case Property::Disabled:
            if (u.desc.kind == UnitKind::Zip) return false;
            u.disabled = value != 0;
            if (u.disabled) u.pressed = false;
            break;
        case Property::Text:
            return false;
    }
    Invalidate();
    return true;
}

bool StartWindow::SetText(int unit, Property property, const std::string& value) {
    if (unit < 0 || unit >= UnitCount() || property != Property::Text) return false;
    UnitState& u = units_[static_cast<size_t>(unit)];
    if (u.desc.kind != UnitKind::LabelEx && u.desc.kind != UnitKind::EditBoxEx && u.desc.kind != UnitKind::ButtonEx)
        return false;
    u.text = value;
    Invalidate();
    return true;
}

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
    if (u.desc.kind != UnitKind::LabelEx && u.desc.kind != UnitKind::EditBoxEx && u.desc.kind != UnitKind::ButtonEx)
        return false;
    value = u.text;
    return true;
}

RECT StartWindow::UnitRect(int unit) const {
    const UnitState& u = units_[static_cast<size_t>(unit)];
    RECT rc = {u.desc.left, u.desc.top, u.desc.left + u.desc.width, u.desc.top + u.desc.height};
    for (int p = u.parentIndex; p >= 0; p = units_[static_cast<size_t>(p)].parentIndex) {
        OffsetRect(&rc, units_[static_cast<size_t>(p)].desc.left, units_[static_cast<size_t>(p)].desc.top);
    }
    return rc;
}

void StartWindow::Render(std::vector<uint32_t>& surface) const {
    const int w = description_.width, h = description_.height;
    surface.assign(static_cast<size_t>(w) * h, 0);
    // The card and its shadow.
    const double card_l = 30, card_t = 30, card_r = w - 30, card_b = h - 30, radius = 12;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            double px = x + 0.5, py = y + 0.5;
            double cx = std::clamp(px, card_l + radius, card_r - radius);
            double cy = std::clamp(py, card_t + radius, card_b - radius);
            double d = std::hypot(px - cx, py - cy) - radius;
            uint32_t& dst = surface[static_cast<size_t>(y) * w + x];
            if (d <= 0) {
                dst = 0xFFFFFFFF;
            } else if (d < 18) {
                uint32_t a = static_cast<uint32_t>(std::lround(36.0 * (1 - d / 18) * (1 - d / 18)));
                dst = a << 24;
                if (d < 1) Blend(dst, 0xFFFFFFFF, 1 - d);
            }
        }
    }
    for (int i = 0; i < UnitCount(); ++i) {
        if (!IsUnitShown(i)) continue;
        const UnitState& u = units_[static_cast<size_t>(i)];
        RECT rc = UnitRect(i);
        switch (u.desc.kind) {
            case UnitKind::ButtonEx: {
                uint32_t face = u.pressed ? 0xFF3968FF : (u.hovered ? 0xFF39A4FF : 0xFF398DFF);
                FillRoundRect(surface, w, h, rc, 3, face);
                break;
            }
            case UnitKind::PictureBoxEx:
                if (u.desc.width > 200) FillRoundRect(surface, w, h, rc, 7, 0xF5398DFF);
                break;
            case UnitKind::EditBoxEx:
                FillRoundRect(surface, w, h, rc, 3, 0xFFEBF3FF);
                break;
            default:
                break;
        }
    }
}

void StartWindow::Invalidate() {
    if (!Exists() || redrawPending_) return;
    redrawPending_ = true;
    PostMessageA(hwnd_, kRedrawMessage, 0, 0);
}

void StartWindow::Present() {
    redrawPending_ = false;
    if (!Exists()) return;
    const int w = description_.width, h = description_.height;
    std::vector<uint32_t> surface;
    Render(surface);

    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap && bits) {
        std::copy(surface.begin(), surface.end(), static_cast<uint32_t*>(bits));
        HGDIOBJ old = SelectObject(memory, bitmap);
        POINT source = {0, 0};
        SIZE size = {w, h};
        BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        UpdateLayeredWindow(hwnd_, screen, nullptr, &size, memory, &source, 0, &blend, ULW_ALPHA);
        SelectObject(memory, old);
    }
    if (bitmap) DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
}

int StartWindow::HitTest(int x, int y) const {
    POINT pt = {x, y};
    for (int i = UnitCount() - 1; i >= 0; --i) {
        const UnitState& u = units_[static_cast<size_t>(i)];
        if (!TakesMouse(u) || u.disabled || !IsUnitShown(i)) continue;
        RECT rc = UnitRect(i);
        if (PtInRect(&rc, pt)) return i;
    }
    return -1;
}

LRESULT CALLBACK StartWindow::WindowProcThunk(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        static_cast<StartWindow*>(create->lpCreateParams)->hwnd_ = hwnd;
    }
    auto* self = reinterpret_cast<StartWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcA(hwnd, message, wParam, lParam);
    return self->WindowProc(hwnd, message, wParam, lParam);
}

LRESULT StartWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case kRedrawMessage:
            if (redrawPending_) Present();
            return 0;
        case WM_MOUSEMOVE: {
            int hit = HitTest(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            if (hit != hoverUnit_) {
                int left = hoverUnit_;
                hoverUnit_ = hit;
                if (left >= 0) {
                    units_[static_cast<size_t>(left)].hovered = false;
                    if (sink_ && units_[static_cast<size_t>(left)].desc.events.count("HoverChanged"))
                        sink_->OnUnitEvent(left, Event::HoverChanged, 0);
                }
                if (hit >= 0) {
                    units_[static_cast<size_t>(hit)].hovered = true;
                    if (sink_ && units_[static_cast<size_t>(hit)].desc.events.count("HoverChanged"))
                        sink_->OnUnitEvent(hit, Event::HoverChanged, 1);
                }
                Invalidate();
                TRACKMOUSEEVENT track = {sizeof(track), TME_LEAVE, hwnd_, 0};
                TrackMouseEvent(&track);
            }
            return 0;
        }
        case WM_MOUSELEAVE:
            if (hoverUnit_ >= 0) {
                int left = hoverUnit_;
                hoverUnit_ = -1;
                units_[static_cast<size_t>(left)].hovered = false;
                if (sink_ && units_[static_cast<size_t>(left)].desc.events.count("HoverChanged"))
                    sink_->OnUnitEvent(left, Event::HoverChanged, 0);
                Invalidate();
            }
            return 0;
        case WM_LBUTTONDOWN: {
            pressedUnit_ = HitTest(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            if (pressedUnit_ >= 0) {
                units_[static_cast<size_t>(pressedUnit_)].pressed = true;
                SetCapture(hwnd_);
                Invalidate();
            }
            return 0;
        }
        case WM_LBUTTONUP: {
            int pressed = pressedUnit_;
            pressedUnit_ = -1;
            if (GetCapture() == hwnd_) ReleaseCapture();
            if (pressed < 0) return 0;
            units_[static_cast<size_t>(pressed)].pressed = false;
            Invalidate();
            int hit = HitTest(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            if (hit == pressed && sink_) sink_->OnUnitEvent(hit, Event::Clicked, 0);
            return 0;
        }
        case WM_DESTROY:
            hwnd_ = nullptr;
            if (sink_) sink_->OnWindowDestroyed();
            return 0;
        default:
            break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

}  // namespace ui
