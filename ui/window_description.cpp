/*
 * Loads a window description from JSON bytes into plain structs, and supplies the resource reader
 * and text conversion that go with it. Parsing checks the outer shape, then the window, then each
 * unit in order, and stops at the first failure with a reason. Names and texts are converted to
 * GBK on the way; events and styles keep their UTF-8.
 */
#include "ui/window_description.h"

#include <windows.h>

namespace ui {

// Goes through UTF-16, as Windows has no direct conversion. A Chinese character of three UTF-8
// bytes typically becomes one wide unit, then two GBK bytes. Characters that GBK lacks are
// replaced by the system's default character.
std::string Utf8ToGbk(std::string_view utf8) {
    if (utf8.empty()) return {};
    int wideLength = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (wideLength <= 0) return {};
    std::wstring wide(static_cast<size_t>(wideLength), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), wideLength);
    int length = WideCharToMultiByte(936, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(936, 0, wide.data(), wideLength, out.data(), length, nullptr, nullptr);
    return out;
}

// The view points into the loaded module, so nothing is copied or has to be freed. The data has no
// guaranteed terminator: use the view's size.
std::string_view LoadResourceBytes(const char* name) {
    HRSRC resource = FindResourceA(nullptr, name, MAKEINTRESOURCEA(10) /* RT_RCDATA */);
    if (!resource) return {};
    HGLOBAL loaded = LoadResource(nullptr, resource);
    if (!loaded) return {};
    const void* data = LockResource(loaded);
    DWORD size = SizeofResource(nullptr, resource);
    if (!data || size == 0) return {};
    return std::string_view(static_cast<const char*>(data), size);
}

namespace {

// Names must match exactly, including case, and kind is left alone when none does. A new kind
// needs a row here, or descriptions that use it are rejected.
bool KindFromName(const std::string& name, UnitKind& kind) {
    static const std::pair<const char*, UnitKind> kinds[] = {
        {"WindowEx", UnitKind::WindowEx},           {"TabPanelEx", UnitKind::TabPanelEx},
        {"PictureBoxEx", UnitKind::PictureBoxEx},   {"LabelEx", UnitKind::LabelEx},
        {"ButtonEx", UnitKind::ButtonEx},           {"ImageButtonEx", UnitKind::ImageButtonEx},
        {"ProgressBarEx", UnitKind::ProgressBarEx}, {"EditBoxEx", UnitKind::EditBoxEx},
        {"ZIP", UnitKind::Zip},
    };
    for (const auto& [n, k] : kinds) {
        if (name == n) {
            kind = k;
            return true;
        }
    }
    return false;
}

int IntField(const nlohmann::json& j, const char* key, int fallback = 0) {
    auto it = j.find(key);
    return (it != j.end() && it->is_number_integer()) ? it->get<int>() : fallback;
}

// A missing or non-string field becomes empty, which is how the parser notices a missing name.
std::string TextField(const nlohmann::json& j, const char* key) {
    auto it = j.find(key);
    return (it != j.end() && it->is_string()) ? Utf8ToGbk(it->get<std::string>()) : std::string();
}

std::map<std::string, std::string> Events(const nlohmann::json& j) {
    std::map<std::string, std::string> events;
    auto it = j.find("events");
    if (it == j.end() || !it->is_object()) return events;
    for (const auto& [event, handler] : it->items()) {
        // Entries whose handler isn't a string are dropped without an error.
        if (handler.is_string()) events[event] = handler.get<std::string>();
    }
    return events;
}

// Returns false so that callers can report and leave in one statement; error may be null.
bool Fail(std::string* error, std::string reason) {
    if (error) *error = std::move(reason);
    return false;
}

}  // namespace

bool ParseWindowDescription(std::string_view utf8Json, WindowDescription& out, std::string* error) {
    // The last argument turns exceptions off; bad input gives a discarded value instead.
    nlohmann::json doc = nlohmann::json::parse(utf8Json.begin(), utf8Json.end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return Fail(error, "not JSON");
    auto window = doc.find("window");
    auto units = doc.find("units");
    if (window == doc.end() || !window->is_object() || units == doc.end() || !units->is_array())
        return Fail(error, "window or units missing");

    // Built aside and moved to out at the very end, so a failed parse leaves the caller's
    // description as it was.
    WindowDescription result;
    result.name = TextField(*window, "name");
    result.title = TextField(*window, "title");
    result.icon = TextField(*window, "icon");
    result.left = IntField(*window, "left");
    result.top = IntField(*window, "top");
    result.width = IntField(*window, "width");
    result.height = IntField(*window, "height");
    result.events = Events(*window);
    // Size must be positive, while left and top may be anything, including negative.
    if (result.name.empty() || result.width <= 0 || result.height <= 0) return Fail(error, "bad window");

    for (const auto& u : *units) {
        if (!u.is_object()) return Fail(error, "unit is not an object");
        UnitDescription unit;
        unit.name = TextField(u, "name");
        auto kind = u.find("kind");
        // The order of these tests matters: the iterator is checked before it is used, and the
        // type before the string is taken, which would throw otherwise. One bad unit fails the
        // whole description.
        if (unit.name.empty() || kind == u.end() || !kind->is_string() || !KindFromName(kind->get<std::string>(), unit.kind))
            return Fail(error, "unit without name or known kind");
        // Stored as written and not looked up, so a unit may come before its parent.
        unit.parent = TextField(u, "parent");
        unit.page = IntField(u, "page", -1);
        unit.left = IntField(u, "left");
        unit.top = IntField(u, "top");
        unit.width = IntField(u, "width");
        unit.height = IntField(u, "height");
        unit.text = TextField(u, "text");
        unit.events = Events(u);
        auto style = u.find("style");
        // Copied unchecked, whatever its JSON type; without one it stays null.
        if (style != u.end()) unit.style = *style;
        result.units.push_back(std::move(unit));
    }
    out = std::move(result);
    return true;
}

}  // namespace ui
