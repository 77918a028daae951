/*
 * Handles the clicks and hovers of the start, custom and finish pages. The custom page keeps its
 * folder field and g_customInstallDir in step, and CustomInstall later installs into that global.
 */
#include "installer/globals.h"
#include "installer/handlers.h"
#include "installer/window_handlers.h"
#include "runtime/program.h"
#include "runtime/shell_services.h"
#include "runtime/units.h"
#include "support/run_program.h"
#include "support/text_markers.h"

namespace {

constexpr int32_t kQuickInstallPage = 0;
constexpr int32_t kCustomInstallPage = 1;
constexpr int32_t kLinkHoveredColor = static_cast<int32_t>(0xFF000000);
constexpr int32_t kLinkColor = static_cast<int32_t>(0xFF7A7A7A);

int32_t LinkColor(int32_t entered) { return entered == 1 ? kLinkHoveredColor : kLinkColor; }

}  // namespace

void OnRunClick() {
    PumpMessages();
    // A program that cannot be started still ends the installer.
    RunProgram(g_exePath, TextValue(), 0);
    EndProgram(0);
}

void OnExitClick() {
    // A result of 0 is taken as the OK button.
    if (ShowMessageBox("您确定现在退出安装吗？", MB_OKCANCEL, "提示", GetWindowHandle()) == 0) EndProgram(0);
}

void OnCustomLabelClick() {
    SetUnitProperty("选择夹EX1", UnitProperty::CurrentPage, kCustomInstallPage);
    SetUnitProperty("编辑框_自定义目录", UnitProperty::Text, g_defaultInstallDir);
    // Each visit to the custom page starts from the default again, dropping a folder chosen
    // earlier.
    g_customInstallDir = g_defaultInstallDir;
}

void OnCustomLabelHover(int32_t entered) {
    SetUnitProperty("标签_自定义安装", UnitProperty::TextColor, LinkColor(entered));
}

void OnBackToQuickClick() { SetUnitProperty("选择夹EX1", UnitProperty::CurrentPage, kQuickInstallPage); }

void OnBackLabelHover(int32_t entered) {
    SetUnitProperty("标签_返回快速安装", UnitProperty::TextColor, LinkColor(entered));
}

void OnChooseFolderClick() { ApplyChosenFolder(BrowseForFolder("请选择欲安装的目录")); }

void ApplyChosenFolder(const TextValue& folder) {
    // The word is appended first so that an empty folder can be recognised below as exactly
    // \"Tarnel\".
    g_customInstallDir = folder + "Tarnel";
    SetUnitProperty("编辑框_自定义目录", UnitProperty::Text, TextBeforeMarker(g_customInstallDir, "Tarnel"));
    if (g_customInstallDir == "Tarnel") {
        // Cancelled, or nothing with a file-system path: back to the default folder.
        SetUnitProperty("编辑框_自定义目录", UnitProperty::Text, g_defaultInstallDir);
        g_customInstallDir = g_defaultInstallDir;
        return;
    }
    // \"D:\\Games\" became \"D:\\GamesTarnel\"; cutting at the word and joining again gives
    // \"D:\\Games\\Tarnel\". A root \"D:\\\" gives \"D:\\\\Tarnel\" here, which the next step
    // reduces to \"D:\\Tarnel\".
    g_customInstallDir = TextBeforeMarker(g_customInstallDir, "Tarnel") + "\\Tarnel";
    // A drive root keeps its backslash, which leaves two in a row before the word.
    if (TextBetweenMarkers(g_customInstallDir, ":", "Tarnel") == "\\\\")
        g_customInstallDir = TextReplace(g_customInstallDir, "\\\\", "\\", true);
}
