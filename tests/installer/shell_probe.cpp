// Test tool for the shell services, driven by shell_services_driver.py.
//
//   shell_probe.exe shortcut FOLDER   creates the shortcut cases in FOLDER and
//                                     prints one JSON line per case
//   shell_probe.exe browse            opens the folder dialog over windows of
//                                     its own; prints {"event":"open",...} once
//                                     the dialog shows (for the driver to answer
//                                     it) and {"event":"done",...} afterwards
//
// Output is UTF-8.
#include <ole2.h>
#include <shlobj.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "runtime/shell_services.h"
#include "tests/tools/json_line.h"

namespace {

// The first call measures and the second fills. Empty text returns early because
// MultiByteToWideChar treats a length of 0 as an error. The length is passed explicitly, so no
// terminating null is counted in the result.
std::wstring Wide(const std::string& text, UINT codePage) {
    if (text.empty()) return {};
    int n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}



// Local text is in the ANSI code page, so it goes through UTF-16 to reach the UTF-8 of the output.
std::string JsonLocal(const TextValue& local) { return JsonString(Utf8(Wide(local, CP_ACP))); }
const char* JsonBool(bool value) { return value ? "true" : "false"; }

void PrintLine(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    // Piped output is buffered in blocks. Without the flush the driver would not see the "open"
    // line while the dialog is still waiting for its answer.
    std::fflush(stdout);
}

// An empty file is enough for a shortcut to point at; one from an earlier run is simply replaced.
void MakeFile(const TextValue& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

// Prints what happened in each case without judging it, and returns 0 even when a shortcut fails;
// the reader of the lines compares "ok" and "exists" with what it expects. The folder comes in the
// ANSI code page.
int Shortcuts(const TextValue& folder) {
    TextValue tools = folder + "\\Tarnel";
    CreateDirectoryA(tools.c_str(), nullptr);
    MakeFile(tools + "\\QXrivi.exe");
    MakeFile(tools + "\\测试助手.exe");
    char desktop[MAX_PATH] = {};
    SHGetFolderPathA(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, desktop);

    struct Case {
        const char* name;
        TextValue link, target, description, arguments, workingFolder;
        // Kept apart from the link because the name may gain an extension: "QXrivi" is looked for
        // as "QXrivi.lnk", while a name that already has a dot, such as "v1.2", is looked for
        // unchanged.
        TextValue expectedFile;
    };
    const std::vector<Case> cases = {
        {"plain", folder + "\\QXrivi", tools + "\\QXrivi.exe", "", "", "", folder + "\\QXrivi.lnk"},
        {"chinese", folder + "\\测试助手", tools + "\\测试助手.exe", "", "", "", folder + "\\测试助手.lnk"},
        {"desktop", TextValue(desktop) + "\\测试助手", tools + "\\测试助手.exe", "", "", "",
         TextValue(desktop) + "\\测试助手.lnk"},
        {"has-extension", folder + "\\named.lnk", tools + "\\QXrivi.exe", "", "", "", folder + "\\named.lnk"},
        {"dot-without-lnk", folder + "\\v1.2", tools + "\\QXrivi.exe", "", "", "", folder + "\\v1.2"},
        {"all-fields", folder + "\\full", tools + "\\QXrivi.exe", "工具说明", "-a \"b c\"", tools,
         folder + "\\full.lnk"},
        {"missing-target", folder + "\\later", folder + "\\NotYet\\Tool.exe", "", "", "", folder + "\\later.lnk"},
        {"missing-folder", folder + "\\no-such-folder\\x", tools + "\\QXrivi.exe", "", "", "",
         folder + "\\no-such-folder\\x.lnk"},
    };
    for (const Case& c : cases) {
        bool ok = CreateShortcut(c.link, c.target, c.description, c.arguments, c.workingFolder);
        // Looks on disk independently of the returned flag, so the two can be compared.
        bool exists = GetFileAttributesW(Wide(c.expectedFile, CP_ACP).c_str()) != INVALID_FILE_ATTRIBUTES;
        PrintLine(std::string("{\"case\":") + JsonString(c.name) + ",\"ok\":" + JsonBool(ok) +
                  ",\"exists\":" + JsonBool(exists) + ",\"file\":" + JsonLocal(c.expectedFile) +
                  ",\"target\":" + JsonLocal(c.target) + ",\"description\":" + JsonLocal(c.description) +
                  ",\"arguments\":" + JsonLocal(c.arguments) + ",\"working\":" + JsonLocal(c.workingFolder) + "}");
    }
    return 0;
}

// Browse ----------------------------------------------------------------------

struct ProbeWindows {
    HWND active = nullptr;    // visible, enabled, foreground: the dialog's owner
    HWND disabled = nullptr;  // visible, disabled before the dialog
    HWND hidden = nullptr;    // hidden, enabled
};
// Filled by Browse before the watcher thread starts and only read after that, so it needs no lock.
ProbeWindows g_windows;

// For a window of this process GetWindowTextW sends a message to the window's thread, so the
// watcher gets its answer while the dialog runs its message loop. Text beyond 511 characters is
// cut.
std::wstring TextOf(HWND hwnd) {
    wchar_t text[512] = {};
    GetWindowTextW(hwnd, text, 511);
    return text;
}

std::wstring ClassOf(HWND hwnd) {
    wchar_t cls[128] = {};
    GetClassNameW(hwnd, cls, 127);
    return cls;
}

struct DialogSearch {
    HWND dialog = nullptr;
};

// Class #32770 is the system's dialog class, used by other programs too, hence the process check.
// Returning FALSE ends the enumeration at the first match.
BOOL CALLBACK FindDialog(HWND hwnd, LPARAM param) {
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid == GetCurrentProcessId() && ClassOf(hwnd) == L"#32770" && IsWindowVisible(hwnd)) {
        reinterpret_cast<DialogSearch*>(param)->dialog = hwnd;
        return FALSE;
    }
    return TRUE;
}

struct DialogParts {
    std::vector<std::wstring> texts;
    HWND edit = nullptr;
};

// EnumChildWindows also visits nested children, so controls inside panes are found. Hidden ones
// are passed over without ending the walk, and the first visible edit control is kept.
BOOL CALLBACK CollectParts(HWND hwnd, LPARAM param) {
    auto* parts = reinterpret_cast<DialogParts*>(param);
    if (!IsWindowVisible(hwnd)) return TRUE;
    std::wstring cls = ClassOf(hwnd);
    if (cls == L"Static") parts->texts.push_back(TextOf(hwnd));
    if (_wcsicmp(cls.c_str(), L"Edit") == 0 && !parts->edit) parts->edit = hwnd;
    return TRUE;
}

// A null window gives [0,0,0,0], which is how a dialog without a visible edit control is reported.
std::string RectJson(HWND hwnd) {
    RECT r = {};
    if (hwnd) GetWindowRect(hwnd, &r);
    char buf[96];
    std::snprintf(buf, sizeof(buf), "[%ld,%ld,%ld,%ld]", r.left, r.top, r.right, r.bottom);
    return buf;
}

// Reports the dialog and the state of the probe's windows while it is open.
DWORD WINAPI WatchDialog(void*) {
    DialogSearch search;
    // Up to 400 tries 50 ms apart, about 20 seconds. If no dialog shows, a "found":false line is
    // still printed, so the driver gets an "open" event either way.
    for (int i = 0; i < 400 && !search.dialog; ++i) {
        EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&search));
        if (!search.dialog) Sleep(50);
    }
    if (!search.dialog) {
        PrintLine("{\"event\":\"open\",\"found\":false}");
        return 0;
    }
    Sleep(300);  // the tree fills after the dialog shows
    DialogParts parts;
    EnumChildWindows(search.dialog, CollectParts, reinterpret_cast<LPARAM>(&parts));
    std::string texts = "[";
    for (size_t i = 0; i < parts.texts.size(); ++i) texts += (i ? "," : "") + JsonString(Utf8(parts.texts[i]));
    texts += "]";
    // The enabled states are taken while the dialog is open; Browse prints the same three after it
    // closes, so the two lines show what the dialog changed and what was put back.
    PrintLine(std::string("{\"event\":\"open\",\"found\":true,\"caption\":") + JsonString(Utf8(TextOf(search.dialog))) +
              ",\"texts\":" + texts +
              ",\"owner_is_active\":" + JsonBool(GetWindow(search.dialog, GW_OWNER) == g_windows.active) +
              ",\"active_enabled\":" + JsonBool(IsWindowEnabled(g_windows.active)) +
              ",\"disabled_enabled\":" + JsonBool(IsWindowEnabled(g_windows.disabled)) +
              ",\"hidden_enabled\":" + JsonBool(IsWindowEnabled(g_windows.hidden)) +
              ",\"dialog_rect\":" + RectJson(search.dialog) + ",\"edit_rect\":" + RectJson(parts.edit) + "}");
    return 0;
}

HWND MakeWindow(const wchar_t* title, int x, bool visible) {
    // STATIC is a predefined class, so no class registration or window procedure is needed.
    HWND hwnd = CreateWindowExW(0, L"STATIC", title, WS_POPUP | WS_BORDER | (visible ? WS_VISIBLE : 0), x, 600, 200,
                                100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    return hwnd;
}

int Browse() {
    g_windows.disabled = MakeWindow(L"probe-disabled", 300, true);
    EnableWindow(g_windows.disabled, FALSE);
    g_windows.hidden = MakeWindow(L"probe-hidden", 550, false);
    g_windows.active = MakeWindow(L"probe-active", 50, true);
    SetForegroundWindow(g_windows.active);
    SetActiveWindow(g_windows.active);
    // Windows may refuse a foreground request, so the state actually reached is recorded; without
    // it the "again" values printed at the end could not be interpreted.
    bool activeBefore = GetActiveWindow() == g_windows.active;
    bool foregroundBefore = GetForegroundWindow() == g_windows.active;

    // The only folder below C:\browse-probe; its last character's second byte
    // is 0x5C, the backslash.
    CreateDirectoryA("C:\\browse-probe", nullptr);
    CreateDirectoryA("C:\\browse-probe\\游戏俓", nullptr);

    // Has to start before BrowseForFolder, which blocks this thread until the dialog is closed.
    HANDLE watcher = CreateThread(nullptr, 0, WatchDialog, nullptr, 0, nullptr);
    TextValue chosen = BrowseForFolder("请选择欲安装的目录");
    // Waits for the watcher's line to be out, so "open" precedes "done" even when the dialog
    // closes quickly.
    WaitForSingleObject(watcher, INFINITE);
    CloseHandle(watcher);

    PrintLine(std::string("{\"event\":\"done\",\"result\":") + JsonLocal(chosen) +
              ",\"active_before\":" + JsonBool(activeBefore) + ",\"foreground_before\":" + JsonBool(foregroundBefore) +
              ",\"active_enabled\":" + JsonBool(IsWindowEnabled(g_windows.active)) +
              ",\"disabled_enabled\":" + JsonBool(IsWindowEnabled(g_windows.disabled)) +
              ",\"hidden_enabled\":" + JsonBool(IsWindowEnabled(g_windows.hidden)) +
              ",\"active_again\":" + JsonBool(GetActiveWindow() == g_windows.active) +
              ",\"foreground_again\":" + JsonBool(GetForegroundWindow() == g_windows.active) + "}");
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // The shell's shortcut objects and folder dialog are COM based, so this thread is initialised
    // before either mode runs. Exit code 2 stands for a failed start as well as for unknown
    // arguments.
    if (FAILED(OleInitialize(nullptr))) return 2;
    int code = 2;
    if (argc == 3 && wcscmp(argv[1], L"shortcut") == 0) {
        std::wstring folder = argv[2];
        // With length -1 the count includes the terminating null, so the string is made one byte
        // too long for the conversion and shortened afterwards: "C:\t" gives n = 5 and ends with 4
        // bytes.
        int n = WideCharToMultiByte(CP_ACP, 0, folder.c_str(), -1, nullptr, 0, nullptr, nullptr);
        std::string local(static_cast<size_t>(n), '\0');
        WideCharToMultiByte(CP_ACP, 0, folder.c_str(), -1, local.data(), n, nullptr, nullptr);
        local.resize(static_cast<size_t>(n - 1));
        code = Shortcuts(local);
    } else if (argc == 2 && wcscmp(argv[1], L"browse") == 0) {
        code = Browse();
    }
    OleUninitialize();
    return code;
}
