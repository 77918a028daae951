// Test tool: waits for a real message box (or any dialog of class #32770) of
// another Wine process, prints what it shows as one UTF-8 JSON line, and
// answers it with a real key press.
//
//   msgbox_probe.exe [--timeout MS] [--press enter|escape|none] [--class-visible NAME] [--exe NAME]
//
// Output: {"found":true,"caption":"...","text":"...","buttons":["..."],
//          "owner_visible":false,"owner_class":"...","icon":[x,y,w,h],
//          "class_visible":false,"answered":"key"}
// "icon" is the screen rectangle of the box's icon, null when it shows none;
// which icon it is shows only on screen (a driver reads its colours).
// --class-visible NAME reports whether a visible top-level window of that
// class existed when the box was found (e.g. the installer's start window).
// --exe NAME counts only windows of processes whose executable has that file
// name, so that windows of tests running alongside are not taken.
//
// Under Xvfb without a window manager SendInput from this process may not
// reach the box; "answered" then reads "command" (IDOK/IDCANCEL posted). A
// driver that needs a real key press uses --press none and then, natively:
//   xdotool windowfocus --sync $(xdotool search --name CAPTION | head -1); xdotool key Return
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/tools/json_line.h"

namespace {

std::wstring WindowText(HWND hwnd) {
    int n = GetWindowTextLengthW(hwnd);
    std::wstring text(static_cast<size_t>(n) + 1, L'\0');
    GetWindowTextW(hwnd, text.data(), n + 1);
    text.resize(wcslen(text.c_str()));
    return text;
}

std::wstring g_exe;

bool OfWantedProcess(HWND hwnd) {
    if (g_exe.empty()) return true;
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) return false;
    wchar_t path[MAX_PATH] = {};
    DWORD size = MAX_PATH;
    bool named = QueryFullProcessImageNameW(process, 0, path, &size);
    CloseHandle(process);
    const wchar_t* name = wcsrchr(path, L'\\');
    return named && _wcsicmp(name ? name + 1 : path, g_exe.c_str()) == 0;
}

struct Search {
    HWND box = nullptr;
};

BOOL CALLBACK FindBox(HWND hwnd, LPARAM param) {
    wchar_t cls[64] = {};
    GetClassNameW(hwnd, cls, 63);
    if (wcscmp(cls, L"#32770") == 0 && IsWindowVisible(hwnd) && OfWantedProcess(hwnd)) {
        reinterpret_cast<Search*>(param)->box = hwnd;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK CollectButtons(HWND hwnd, LPARAM param) {
    wchar_t cls[64] = {};
    GetClassNameW(hwnd, cls, 63);
    if (_wcsicmp(cls, L"Button") == 0)
        reinterpret_cast<std::vector<std::string>*>(param)->push_back(Utf8(WindowText(hwnd)));
    return TRUE;
}

struct ClassSearch {
    std::wstring name;
    bool visible = false;
};

BOOL CALLBACK FindVisibleClass(HWND hwnd, LPARAM param) {
    auto* search = reinterpret_cast<ClassSearch*>(param);
    wchar_t cls[128] = {};
    GetClassNameW(hwnd, cls, 127);
    if (search->name == cls && IsWindowVisible(hwnd) && OfWantedProcess(hwnd)) search->visible = true;
    return TRUE;
}

// The message box's icon control (the dialog's stc1 item) holds an icon only
// when the style asked for one.
std::string IconRect(HWND box) {
    HWND icon = GetDlgItem(box, 0x0440);
    RECT rect = {};
    if (!icon || !IsWindowVisible(icon) || !SendMessageW(icon, STM_GETICON, 0, 0) || !GetWindowRect(icon, &rect)) {
        return "null";
    }
    char text[64];
    std::snprintf(text, sizeof(text), "[%ld,%ld,%ld,%ld]", rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top);
    return text;
}

std::string ClassOf(HWND hwnd) {
    wchar_t cls[128] = {};
    if (hwnd) GetClassNameW(hwnd, cls, 127);
    return Utf8(cls);
}

void PressKey(WORD vk) {
    INPUT inputs[2] = {};
    inputs[0].type = INPUT_KEYBOARD;
    inputs[0].ki.wVk = vk;
    inputs[1] = inputs[0];
    inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, inputs, sizeof(INPUT));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    DWORD timeout = 15000;
    std::wstring press = L"enter";
    std::wstring visibleClass;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (wcscmp(argv[i], L"--timeout") == 0)
            timeout = static_cast<DWORD>(_wtoi(argv[i + 1]));
        else if (wcscmp(argv[i], L"--press") == 0)
            press = argv[i + 1];
        else if (wcscmp(argv[i], L"--class-visible") == 0)
            visibleClass = argv[i + 1];
        else if (wcscmp(argv[i], L"--exe") == 0)
            g_exe = argv[i + 1];
    }

    Search search;
    DWORD start = GetTickCount();
    while (!search.box && GetTickCount() - start < timeout) {
        EnumWindows(FindBox, reinterpret_cast<LPARAM>(&search));
        if (!search.box) Sleep(50);
    }
    if (!search.box) {
        std::printf("{\"found\":false}\n");
        return 1;
    }
    Sleep(150);  // let the box finish laying out its controls

    std::wstring text;
    if (HWND label = GetDlgItem(search.box, 0xFFFF)) text = WindowText(label);
    std::vector<std::string> buttons;
    EnumChildWindows(search.box, CollectButtons, reinterpret_cast<LPARAM>(&buttons));
    HWND owner = GetWindow(search.box, GW_OWNER);
    std::string icon = IconRect(search.box);
    ClassSearch classSearch{visibleClass};
    if (!visibleClass.empty()) EnumWindows(FindVisibleClass, reinterpret_cast<LPARAM>(&classSearch));

    std::string answered = "none";
    if (press != L"none") {
        WORD vk = press == L"escape" ? VK_ESCAPE : VK_RETURN;
        SetForegroundWindow(search.box);
        Sleep(100);
        PressKey(vk);
        answered = "key";
        for (int i = 0; i < 20 && IsWindow(search.box); ++i) Sleep(50);
        if (IsWindow(search.box)) {
            // No window manager to hand the box the focus: tell it the key's meaning directly.
            PostMessageW(search.box, WM_COMMAND, vk == VK_ESCAPE ? IDCANCEL : IDOK, 0);
            answered = "command";
        }
    }

    std::string json = "{\"found\":true,\"caption\":" + JsonString(Utf8(WindowText(search.box))) +
                       ",\"text\":" + JsonString(Utf8(text)) + ",\"buttons\":[";
    for (size_t i = 0; i < buttons.size(); ++i) json += (i ? "," : "") + JsonString(buttons[i]);
    json += "],\"owner_visible\":";
    json += (owner && IsWindowVisible(owner)) ? "true" : "false";
    json += ",\"owner_class\":" + JsonString(ClassOf(owner)) + ",\"icon\":" + icon;
    json += ",\"class_visible\":";
    json += classSearch.visible ? "true" : "false";
    json += ",\"answered\":" + JsonString(answered) + "}\n";
    std::fputs(json.c_str(), stdout);
    std::fflush(stdout);
    return 0;
}
