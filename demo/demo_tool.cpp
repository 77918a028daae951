// The demo tool that the demo server hands out as the product's executable:
// it shows where it was installed and what the installer's settings file says.
#include <windows.h>

#include <string>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
    wchar_t exe[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    wchar_t base[MAX_PATH] = {}, prompt[512] = {};
    GetPrivateProfileStringW(L"BASE", L"path", L"", base, MAX_PATH, L"C:\\Tarnel.ini");
    GetPrivateProfileStringW(L"prompt", L"prompt", L"", prompt, 512, L"C:\\Tarnel.ini");
    std::wstring text = L"演示工具正在运行。\n\n程序：";
    text += exe;
    text += L"\n安装目录（C:\\Tarnel.ini）：";
    text += base[0] ? base : L"（未找到）";
    if (prompt[0]) {
        text += L"\n";
        text += prompt;
    }
    MessageBoxW(nullptr, text.c_str(), L"演示工具", MB_OK | MB_ICONINFORMATION);
    return 0;
}
