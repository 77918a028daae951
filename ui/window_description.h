// The window description: the start window and its units as data. Stored as
// UTF-8 JSON in the program's resources; texts are GBK once loaded.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace ui {

enum class UnitKind { WindowEx, TabPanelEx, PictureBoxEx, LabelEx, ButtonEx, ImageButtonEx, ProgressBarEx, EditBoxEx, Zip };

struct UnitDescription {
    std::string name;    // GBK
    UnitKind kind = UnitKind::LabelEx;
    std::string parent;  // GBK; the window's name for units on the window
    int page = -1;       // page of the tab panel; -1 for units on the window
    int left = 0, top = 0, width = 0, height = 0;
    std::string text;                           // GBK
    std::map<std::string, std::string> events;  // event name -> handler name
    nlohmann::json style;                       // kind-specific look, texts in it still UTF-8
};

struct WindowDescription {
    std::string name;  // GBK
    std::string title;
    std::string icon;
    int left = 0, top = 0, width = 0, height = 0;
    std::map<std::string, std::string> events;
    std::vector<UnitDescription> units;
};

// Parses the JSON; false (with a reason in error) when it is not a usable description.
bool ParseWindowDescription(std::string_view utf8Json, WindowDescription& out, std::string* error = nullptr);

// UTF-8 to GBK (code page 936), as texts of the description are converted.
std::string Utf8ToGbk(std::string_view utf8);

// Reads an RCDATA resource of the running module; empty when absent.
std::string_view LoadResourceBytes(const char* name);

}  // namespace ui
