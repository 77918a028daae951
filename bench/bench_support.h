// What several benchmarks share: a clock, the median, and the reference
// download every downloader figure is held against.
#pragma once

#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/internet_handle.h"

namespace bench {

inline double Now() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / static_cast<double>(frequency.QuadPart);
}

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The reference: one request, then reads of 10240 bytes written straight to the file.
inline int64_t BareLoop(const std::string& url, const std::string& path) {
    InternetHandle session(
        InternetOpenA("Agent0", INTERNET_OPEN_TYPE_PRECONFIG_WITH_NO_AUTOPROXY, nullptr, nullptr, 0));
    InternetHandle request(
        InternetOpenUrlA(session.get(), url.c_str(), nullptr, 0,
                         INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE, 0));
    if (!request) return -1;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return -1;
    std::vector<char> buffer(10240);
    int64_t total = 0;
    DWORD n = 0, written = 0;
    while (InternetReadFile(request.get(), buffer.data(), 10240, &n) && n > 0) {
        WriteFile(file, buffer.data(), n, &written, nullptr);
        total += n;
    }
    CloseHandle(file);
    return total;
}

}  // namespace bench
