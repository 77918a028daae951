// The start-up floor: an empty 440 x 540 layered window that shows one white
// frame, made the way the kit makes its window (a top-down 32-bit DIB handed
// to UpdateLayeredWindow while hidden, then shown), and then idles.
#include <windows.h>

#include <cstdint>
#include <cstring>

namespace {

// WinMain runs straight through: it fills one bitmap, hands it to the system once and then only
// waits for messages. The system keeps the pixels of a layered window, so WindowProc paints
// nothing and handles just the end of the program.
constexpr int kWidth = 440;
constexpr int kHeight = 540;

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The quit message makes GetMessageW return 0, which ends the loop in WinMain; without it the
    // process would outlive its window.
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = L"EmptyLayeredWindow";
    RegisterClassExW(&wc);
    HWND hwnd = CreateWindowExW(WS_EX_LAYERED | WS_EX_APPWINDOW, wc.lpszClassName, L"empty",
                                WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0, kWidth, kHeight, nullptr, nullptr,
                                instance, nullptr);
    if (!hwnd) return 1;

    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = kWidth;
    bi.bmiHeader.biHeight = -kHeight;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    if (!bitmap || !bits || !dc) return 1;
    SelectObject(dc, bitmap);
    // 0xFF in all four bytes is opaque white, valid as the premultiplied alpha that AC_SRC_ALPHA
    // expects. Rows of 32-bit pixels need no padding, so the size is 440 * 540 * 4 = 950400 bytes.
    std::memset(bits, 0xFF, static_cast<size_t>(kWidth) * kHeight * sizeof(uint32_t));

    SIZE size = {kWidth, kHeight};
    POINT source = {0, 0};
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    UpdateLayeredWindow(hwnd, nullptr, nullptr, &size, dc, &source, 0, &blend, ULW_ALPHA);
    ShowWindow(hwnd, SW_SHOW);

    MSG msg;
    // Comparing with 0 also ends the loop on -1, the error return.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
