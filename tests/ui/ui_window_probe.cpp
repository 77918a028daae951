// The start window as the program shows it, for a driver that clicks it with
// xdotool: every bound handler logs its call, the Created handler copies the
// product title as the installer does, the link handlers recolour their link
// and switch pages, and the driver reads and writes unit properties through a command file.
//
// Files next to the executable: ui-probe.log (UTF-8 lines the probe appends)
// and ui-probe-commands.txt (lines "ID VERB ARGS..." that the driver rewrites;
// each new ID is run once and answered with "result ID VALUE" in the log).
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "runtime/program.h"
#include "runtime/test_hooks.h"
#include "runtime/units.h"
#include "ui/gbk_text.h"
#include "ui/window_description.h"

namespace {

std::string ProgramFolder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string p(path);
    return p.substr(0, p.find_last_of('\\') + 1);
}

std::string GbkToUtf8(const std::string& gbk) {
    std::wstring wide = ui::GbkToWide(gbk);
    int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
    return out;
}

void Log(const std::string& utf8Line) {
    std::ofstream log(ProgramFolder() + "ui-probe.log", std::ios::app | std::ios::binary);
    log << utf8Line << "\n";
}

template <int N>
struct Handler {
    static const char* name;
    static void Call(int32_t argument) { Log(std::string("event ") + name + " " + std::to_string(argument)); }
};

#define PROBE_HANDLER(n, text) \
    template <>                \
    const char* Handler<n>::name = text;
PROBE_HANDLER(0, "QuickInstall")
PROBE_HANDLER(1, "CustomInstall")
PROBE_HANDLER(2, "OnExitClick")
PROBE_HANDLER(3, "OnChooseFolderClick")
PROBE_HANDLER(4, "OnRunClick")
PROBE_HANDLER(5, "OnUnzipProgress")

// The two links switch pages as the installer's handlers do.
void OnCustomLabelClick(int32_t) {
    Log("event OnCustomLabelClick 0");
    SetUnitProperty("选择夹EX1", UnitProperty::CurrentPage, 1);
}

void OnBackToQuickClick(int32_t) {
    Log("event OnBackToQuickClick 0");
    SetUnitProperty("选择夹EX1", UnitProperty::CurrentPage, 0);
}

void Recolour(const char* link, int32_t argument) {
    SetUnitProperty(link, UnitProperty::TextColor, argument == 1 ? static_cast<int32_t>(0xFF000000) : 0xFF7A7A7A);
}

void OnCustomLabelHover(int32_t argument) {
    Log("event OnCustomLabelHover " + std::to_string(argument));
    Recolour("标签_自定义安装", argument);
}

void OnBackLabelHover(int32_t argument) {
    Log("event OnBackLabelHover " + std::to_string(argument));
    Recolour("标签_返回快速安装", argument);
}

void OnStartWindowCreated(int32_t) {
    TextValue title = GetUnitPropertyText("标签_软件名", UnitProperty::Text);
    for (const char* label : {"标签_软件名1", "标签_软件名2", "标签_软件名3"}) SetUnitProperty(label, UnitProperty::Text, title);
    Log("event OnStartWindowCreated 0");
}

bool PropertyFromName(const std::string& name, UnitProperty& property) {
    const std::pair<const char*, UnitProperty> names[] = {
        {"CurrentPage", UnitProperty::CurrentPage}, {"Text", UnitProperty::Text}, {"TextColor", UnitProperty::TextColor},
        {"Position", UnitProperty::Position},       {"Disabled", UnitProperty::Disabled},
    };
    for (const auto& [n, p] : names) {
        if (name == n) {
            property = p;
            return true;
        }
    }
    return false;
}

std::string Run(const std::string& verb, std::istringstream& args) {
    std::string unitUtf8, propertyName;
    args >> unitUtf8 >> propertyName;
    const TextValue unit = ui::Utf8ToGbk(unitUtf8);
    UnitProperty property;
    if (verb == "quit") {
        PostMessageA(GetWindowHandle(), WM_CLOSE, 0, 0);
        return "ok";
    }
    if (verb == "shown") {  // the kit's own view: the runtime has no such property
        ui::StartWindow* window = StartWindowForTest();
        return window->IsUnitShown(window->FindUnit(unit)) ? "1" : "0";
    }
    if (!PropertyFromName(propertyName, property)) return "bad-property";
    if (verb == "get") {
        if (property == UnitProperty::Text) return GbkToUtf8(GetUnitPropertyText(unit, property));
        return std::to_string(GetUnitPropertyInt(unit, property));
    }
    if (verb == "set") {
        std::string value;
        std::getline(args >> std::ws, value);
        if (property == UnitProperty::Text) {
            SetUnitProperty(unit, property, ui::Utf8ToGbk(value));
        } else {
            SetUnitProperty(unit, property, static_cast<int32_t>(std::stoll(value, nullptr, 0)));
        }
        return "ok";
    }
    return "bad-verb";
}

int g_lastCommand = 0;

void CALLBACK PollCommands(HWND, UINT, UINT_PTR, DWORD) {
    std::ifstream file(ProgramFolder() + "ui-probe-commands.txt", std::ios::binary);
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream in(line);
        int id = 0;
        std::string verb;
        if (!(in >> id >> verb) || id <= g_lastCommand) continue;
        g_lastCommand = id;
        Log("result " + std::to_string(id) + " " + Run(verb, in));
    }
}

}  // namespace

int main() {
    DeleteFileA((ProgramFolder() + "ui-probe.log").c_str());
    const HandlerBinding handlers[] = {
        {"OnStartWindowCreated", OnStartWindowCreated},
        {"QuickInstall", Handler<0>::Call},
        {"CustomInstall", Handler<1>::Call},
        {"OnExitClick", Handler<2>::Call},
        {"OnCustomLabelClick", OnCustomLabelClick},
        {"OnCustomLabelHover", OnCustomLabelHover},
        {"OnBackToQuickClick", OnBackToQuickClick},
        {"OnBackLabelHover", OnBackLabelHover},
        {"OnChooseFolderClick", Handler<3>::Call},
        {"OnRunClick", Handler<4>::Call},
        {"OnUnzipProgress", Handler<5>::Call},
    };
    InitRuntime(handlers);
    LoadStartWindow();
    Log("shown");
    SetTimer(nullptr, 0, 50, PollCommands);
    int32_t code = RunMessageLoop();
    Log("ended " + std::to_string(code));
    return code;
}
