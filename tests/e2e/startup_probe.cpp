// The installer as it is, but with another product title in its window
// description, for the whole-process tests of the server check.
//
//   startup_probe.exe TITLE_AS_UTF8_HEX
#include <windows.h>

#include <nlohmann/json.hpp>
#include <string>

#include "runtime/program.h"
#include "runtime/test_hooks.h"
#include "ui/window_description.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::string hex = argv[1], title;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        title.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }

    auto description = nlohmann::json::parse(ui::LoadResourceBytes("WINDOW_DESCRIPTION"), nullptr, false);
    if (description.is_discarded()) return 3;
    bool replaced = false;
    for (auto& unit : description["units"]) {
        if (unit.value("name", "") == reinterpret_cast<const char*>(u8"标签_软件名")) {
            unit["text"] = title;
            replaced = true;
        }
    }
    if (!replaced) return 4;
    SetWindowDescriptionOverrideForTest(description.dump());
    EndProgram(ProgramStart());
}
