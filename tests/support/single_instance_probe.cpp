// A copy of a program that uses the single-instance guard, started by
// support_single_instance_test as separate processes. Every copy appends what
// it sees to the log file given on its command line.
//
//   single_instance_probe.exe first NAME LOG [normal|minimized|hidden]
//       passes the guard, shows a window without activating it, and runs
//       until the window is closed; logs "passed", "ready", then "activated"
//       and "restored" when that happens.
//   single_instance_probe.exe second NAME LOG [GOFILE]
//       waits for GOFILE when given, then runs the guard as the installer does.
//   single_instance_probe.exe option NAME LOG plain|default-text|empty-text|callback|message-only
//   single_instance_probe.exe default LOG
//       the guard with every argument left out, then as "first".
//   single_instance_probe.exe find LOG NAME 0|1
//       logs FindProcessByExeName and FindWindowOfExe of NAME.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/module_startup.h"
#include "support/single_instance.h"

namespace {

std::string g_log;
bool g_ready = false;
bool g_wasMinimized = false;

void Log(const std::string& line) {
    if (FILE* f = std::fopen(g_log.c_str(), "ab")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

LRESULT CALLBACK ProbeWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ACTIVATE:
            if (g_ready && LOWORD(wParam) != WA_INACTIVE) Log("activated");
            break;
        case WM_SIZE:
            if (g_ready && g_wasMinimized && wParam == SIZE_RESTORED) Log("restored");
            break;
        case WM_CLOSE:
            // Ends at once: destroying a visible window waits two seconds under
            // Wine without a window manager.
            ExitProcess(0);
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

int RunFirstCopy(const std::string& show) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = ProbeWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "SingleInstanceProbeWindow";
    RegisterClassA(&wc);
    HWND window = CreateWindowExA(0, wc.lpszClassName, "probe-first", WS_OVERLAPPEDWINDOW, 40, 40, 240, 160, nullptr,
                                  nullptr, wc.hInstance, nullptr);
    if (show == "minimized") {
        ShowWindow(window, SW_SHOWMINNOACTIVE);
        g_wasMinimized = true;
    } else if (show != "hidden") {
        ShowWindow(window, SW_SHOWNOACTIVATE);
    }
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    g_ready = true;
    Log("ready " + std::to_string(reinterpret_cast<uintptr_t>(window)));
    // Bounded: a copy left behind by a failed test ends by itself.
    SetTimer(window, 1, 60000, nullptr);
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_TIMER && msg.hwnd == window) ExitProcess(3);
        DispatchMessageA(&msg);
    }
    return 0;
}

int32_t WINAPI OnAlreadyRunning() {
    Log("callback");
    return 5;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    InitMainModule();
    InitUtilityModule();
    const int argc = __argc;
    char** argv = __argv;
    if (argc < 3) return 2;
    const std::string mode = argv[1];

    if (mode == "default") {
        g_log = argv[2];
        EnsureSingleInstance();
        Log("passed");
        return RunFirstCopy("normal");
    }
    if (mode == "find" && argc >= 5) {
        g_log = argv[2];
        const DWORD pid = FindProcessByExeName(argv[3], std::strcmp(argv[4], "1") == 0);
        const HWND window = FindWindowOfExe(argv[3]);
        Log("pid " + std::to_string(pid) + " window " + std::to_string(reinterpret_cast<intptr_t>(window)));
        return 0;
    }
    if (argc < 4) return 2;
    const TextValue name = argv[2];
    g_log = argv[3];

    if (mode == "first") {
        EnsureSingleInstance(name);
        Log("passed");
        return RunFirstCopy(argc > 4 ? argv[4] : "normal");
    }
    if (mode == "second") {
        if (argc > 4) {
            for (int i = 0; i < 1500 && GetFileAttributesA(argv[4]) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(20);
        }
        EnsureSingleInstance(name, true, TextValue("请勿重复运行本程序，如程序未响应请尝试重启电脑！"), 0x30, true);
        Log("returned");
        return 7;
    }
    if (mode == "option" && argc > 4) {
        const std::string variant = argv[4];
        if (variant == "plain") {
            EnsureSingleInstance(name);
        } else if (variant == "default-text") {
            EnsureSingleInstance(name, true);
        } else if (variant == "empty-text") {
            EnsureSingleInstance(name, true, TextValue(), 0x40);
        } else if (variant == "callback") {
            EnsureSingleInstance(name, true, TextValue("callback first"), 0, false,
                                 reinterpret_cast<void*>(&OnAlreadyRunning));
        } else if (variant == "message-only") {
            EnsureSingleInstance(name, true, TextValue("message only"), 0x30, false);
        }
        Log("returned");
        return 7;
    }
    return 2;
}
