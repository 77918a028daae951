// Started through the shell by support_run_program_test: records how it was
// started into the file named by its first argument, or, without arguments,
// into its own path followed by ".txt". The record is UTF-8:
//   show <wShowWindow> flags <dwFlags>
//   path <its own module path>
//   args <its argument count>
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

#include "tests/tools/json_line.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    GetStartupInfoW(&si);
    wchar_t self[MAX_PATH * 2] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH * 2);
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::wstring record = argc > 1 ? argv[1] : std::wstring(self) + L".txt";
    std::string text = "show " + std::to_string(si.wShowWindow) + " flags " + std::to_string(si.dwFlags) +
                       "\npath " + Utf8(self) + "\nargs " + std::to_string(argc - 1) + "\n";
    std::wstring temp = record + L".part";
    if (FILE* f = _wfopen(temp.c_str(), L"wb")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        MoveFileExW(temp.c_str(), record.c_str(), MOVEFILE_REPLACE_EXISTING);
    }
    return 0;
}
