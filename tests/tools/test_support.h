// Shared by the Windows-side tests: the test's own folder, whole files, child
// processes, and a handler table that binds every name the window description uses.
#pragma once

#include <windows.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/program.h"

// The folder of the running test executable, ending in a backslash.
inline std::string TestFolder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string p(path);
    return p.substr(0, p.find_last_of('\\') + 1);
}

// The file's bytes; empty when it cannot be read.
inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct ChildRun {
    bool started = false;
    bool ended = false;  // false: killed after the timeout
    DWORD exitCode = 0;
};

// Runs a command line to its end; poll, when given, runs every 50 ms with the
// child's process id while it runs.
inline ChildRun RunChildProcess(std::string command, DWORD timeoutMs,
                                const std::function<void(DWORD pid)>& poll = nullptr) {
    ChildRun run;
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return run;
    run.started = true;
    const DWORD start = GetTickCount();
    run.ended = true;
    while (WaitForSingleObject(pi.hProcess, 50) == WAIT_TIMEOUT) {
        if (poll) poll(pi.dwProcessId);
        if (GetTickCount() - start > timeoutMs) {
            TerminateProcess(pi.hProcess, 99);
            WaitForSingleObject(pi.hProcess, 5000);
            run.ended = false;
            break;
        }
    }
    GetExitCodeProcess(pi.hProcess, &run.exitCode);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return run;
}

// Every handler name that the window description binds, doing nothing unless
// overridden by name.
inline std::span<const HandlerBinding> WindowHandlerTable(std::initializer_list<HandlerBinding> overrides = {}) {
    static std::vector<HandlerBinding> table;
    table.clear();
    for (const char* name : {"OnStartWindowCreated", "QuickInstall", "CustomInstall", "OnRunClick", "OnExitClick",
                             "OnCustomLabelClick", "OnCustomLabelHover", "OnBackToQuickClick", "OnBackLabelHover",
                             "OnChooseFolderClick", "OnUnzipProgress"}) {
        EventHandlerProc proc = [](int32_t) {};
        for (const HandlerBinding& o : overrides) {
            if (std::string(o.name) == name) proc = o.proc;
        }
        table.push_back({name, proc});
    }
    return table;
}

// A message-only window that counts the WM_APP messages reaching it: a posted
// message gets there only when someone reads the queue.
inline int g_appMessagesSeen = 0;
inline LRESULT CALLBACK CountAppMessages(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_APP) ++g_appMessagesSeen;
    return DefWindowProcA(window, message, wParam, lParam);
}
inline HWND AppMessageCounter() {
    static HWND hwnd = [] {
        WNDCLASSA cls = {};
        cls.lpfnWndProc = CountAppMessages;
        cls.hInstance = GetModuleHandleA(nullptr);
        cls.lpszClassName = "TestAppMessageCounter";
        RegisterClassA(&cls);
        return CreateWindowExA(0, cls.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, cls.hInstance, nullptr);
    }();
    return hwnd;
}
