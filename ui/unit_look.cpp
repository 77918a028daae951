/*
 * Translates the JSON style of one unit into a typed look with defaults filled in. The small
 * readers treat a missing key and a value of the wrong type alike and return a fallback, so a
 * style that is absent altogether gives a complete default look. A separate walk over the whole
 * style gathers the image names.
 */
#include "ui/unit_look.h"

#include <windows.h>

#include <cstdlib>

namespace ui {

namespace {

std::string String(const nlohmann::json& j, const char* key) {
    auto it = j.find(key);
    return (it != j.end() && it->is_string()) ? it->get<std::string>() : std::string();
}

// Takes JSON integers only: 12.0 or "12" gives the fallback.
int Int(const nlohmann::json& j, const char* key, int fallback) {
    auto it = j.find(key);
    return (it != j.end() && it->is_number_integer()) ? it->get<int>() : fallback;
}

bool Bool(const nlohmann::json& j, const char* key, bool fallback) {
    auto it = j.find(key);
    return (it != j.end() && it->is_boolean()) ? it->get<bool>() : fallback;
}

// Hex text with alpha first, so all eight digits matter: "FF0000" is read as 0x00FF0000, which is
// fully transparent. Text that doesn't start as a hex number gives 0, not the fallback.
uint32_t Color(const nlohmann::json& j, const char* key, uint32_t fallback) {
    std::string text = String(j, key);
    if (text.empty()) return fallback;
    return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 16));
}

std::wstring Utf8ToWide(const std::string& utf8) {
    if (utf8.empty()) return {};
    // The first call asks for the length, the second fills the string. The size is passed
    // explicitly, so no terminator is counted.
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

// Every string under the node whose name is a PNG file.
void CollectImages(const nlohmann::json& node, std::vector<std::string>& out) {
    if (node.is_string()) {
        const std::string& s = node.get_ref<const std::string&>();
        // The match is case-sensitive and needs a name before the extension. Repeated names are
        // kept.
        if (s.size() > 4 && s.compare(s.size() - 4, 4, ".png") == 0) out.push_back(s);
    } else if (node.is_object() || node.is_array()) {
        for (const auto& child : node) CollectImages(child, out);
    }
}

}  // namespace

UnitLook ReadUnitLook(const UnitDescription& unit) {
    const nlohmann::json& style = unit.style;
    UnitLook look;
    // These three kinds let the mouse through whatever their style says.
    const bool visual = unit.kind != UnitKind::Zip && unit.kind != UnitKind::WindowEx && unit.kind != UnitKind::TabPanelEx;
    std::string mouse = String(style, "mouse");
    look.mouse = !visual || mouse == "pass" ? MouseMode::Pass : (mouse == "hand" ? MouseMode::Hand : MouseMode::Take);
    look.font.face = Utf8ToWide(String(style, "font"));
    if (look.font.face.empty()) look.font.face = L"Tahoma";
    look.font.pixelSize = Int(style, "size", 12);
    look.font.bold = Bool(style, "bold", false);
    look.color = Color(style, "color", 0xFF000000);
    look.opacity = static_cast<uint8_t>(Int(style, "opacity", 255));
    std::string align = String(style, "align");
    // Horizontal centring needs just the prefix, vertical centring one of two exact values.
    // "center" centres both ways, "left-center" vertically alone, and any other value starting
    // with "center" horizontally alone.
    look.hAlign = align.rfind("center", 0) == 0 ? HAlign::Center : HAlign::Left;
    look.vAlign = (align == "center" || align == "left-center") ? VAlign::Center : VAlign::Top;
    look.disabled = Bool(style, "disabled", false);

    look.image = String(style, "image");
    if (look.image.empty()) look.image = String(style, "background");
    if (auto images = style.find("images"); images != style.end() && images->is_object()) {
        look.normal = String(*images, "normal");
        look.hover = String(*images, "hover");
        // Order matters: hover is settled first, since pressed then borrows it. With "active"
        // alone, both end up with that image.
        if (look.hover.empty()) look.hover = String(*images, "active");
        look.pressed = String(*images, "pressed");
        if (look.pressed.empty()) look.pressed = look.hover;
        look.track = String(*images, "track");
        look.fill = String(*images, "fill");
    }
    look.minimum = Int(style, "minimum", 0);
    look.maximum = Int(style, "maximum", 100);
    // Read after minimum, its default: with a minimum of 20 and no position, the bar starts at 20.
    look.position = Int(style, "position", look.minimum);
    look.currentPage = Int(style, "currentPage", 0);
    CollectImages(style, look.images);
    return look;
}

}  // namespace ui

