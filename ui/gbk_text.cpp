/*
 * Converts through the Windows code page functions, with empty input giving an empty result.
 */
#include "ui/gbk_text.h"

#include <windows.h>

namespace ui {

namespace {

constexpr UINT kGbk = 936;

}  // namespace

std::wstring GbkToWide(std::string_view gbk) {
    if (gbk.empty()) return {};
    // The first call only measures; a failure returns 0 and yields an empty string.
    int n = MultiByteToWideChar(kGbk, 0, gbk.data(), static_cast<int>(gbk.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(kGbk, 0, gbk.data(), static_cast<int>(gbk.size()), wide.data(), n);
    return wide;
}

std::string WideToGbk(std::wstring_view wide) {
    std::string out;
    for (wchar_t c : wide) {
        char bytes[4];
        BOOL lossy = FALSE;
        // Converting one unit at a time lets an unsupported character be dropped without losing
        // its neighbours.
        int n = WideCharToMultiByte(kGbk, 0, &c, 1, bytes, sizeof(bytes), nullptr, &lossy);
        if (n > 0 && !lossy) out.append(bytes, static_cast<size_t>(n));
    }
    return out;
}

}  // namespace ui
