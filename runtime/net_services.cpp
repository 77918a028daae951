/*
 * Fetches web content, converts and deciphers bytes, opens pages and finds special folders, with
 * no state kept between calls. HttpGetBytes relies on OpenHttpRequest for the sent request and
 * returns a whole body or nothing; its ByteSet fits both DecipherBytes and Utf8ToLocalText.
 * Functions that return a value report failure as an empty one, so a caller cannot tell a failed
 * fetch from an empty body.
 */
#include "runtime/net_services.h"

#include <windows.h>
// After windows.h.
#include <shellapi.h>
#include <shlobj.h>
#include <wininet.h>

#include <array>

#include "runtime/http_request.h"
#include "runtime/program.h"

namespace {

constexpr char kHttpGetUserAgent[] = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";

// Length of the longest prefix made of whole, well-formed UTF-8 sequences
// without a zero byte: no overlong forms, no surrogates, nothing above U+10FFFF.
size_t ValidUtf8Prefix(const ByteSet& bytes) {
    size_t i = 0, n = bytes.size();
    while (i < n) {
        uint8_t b = bytes[i];
        if (b == 0) break;
        size_t length;
        // Narrowing the second byte is enough to keep out bad forms: E0 and F0 raise the lower
        // bound against overlong forms, ED lowers the upper one against surrogates, F4 against
        // values over U+10FFFF. E0 80 80 fails because 80 is below A0.
        uint8_t low = 0x80, high = 0xBF;  // allowed range of the second byte
        if (b < 0x80) {
            length = 1;
        } else if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            if (b == 0xE0) low = 0xA0;
            if (b == 0xED) high = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            if (b == 0xF0) low = 0x90;
            if (b == 0xF4) high = 0x8F;
        } else {
            // Reached by a stray trail byte (80 to BF), by C0 and C1, which could only begin
            // overlong forms, and by F5 to FF.
            break;
        }
        // A sequence cut off by the end of the data is left out whole: 41 E4 B8 gives a prefix of
        // 1.
        if (i + length > n) break;
        bool whole = true;
        for (size_t k = 1; k < length && whole; ++k) {
            uint8_t c = bytes[i + k];
            whole = k == 1 ? (c >= low && c <= high) : (c >= 0x80 && c <= 0xBF);
        }
        if (!whole) break;
        i += length;
    }
    return i;
}

// XORs the data with the RC4 key stream, so the same call enciphers and deciphers. The key must
// not be empty, because its size is the divisor below; DecipherBytes checks that.
ByteSet Rc4(const ByteSet& data, const TextValue& key) {
    std::array<uint8_t, 256> s;
    for (int i = 0; i < 256; ++i) s[i] = static_cast<uint8_t>(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        // A short key is used over and over: with 5 bytes, step 5 reads key[0] again.
        j = (j + s[i] + static_cast<uint8_t>(key[static_cast<size_t>(i) % key.size()])) & 0xFF;
        std::swap(s[i], s[j]);
    }
    ByteSet out(data.size());
    for (size_t k = 0, i = 0, j = 0; k < data.size(); ++k) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        out[k] = data[k] ^ s[(s[i] + s[j]) & 0xFF];
    }
    return out;
}

// True when the last character (not merely the last byte, which may be the
// trail byte of a two-byte character) is a backslash.
bool EndsWithBackslash(const TextValue& path) {
    bool last = false;
    for (size_t i = 0; i < path.size(); ++i) {
        last = path[i] == '\\';
        // Stepping over the trail byte keeps it from setting last: in code page 936 the bytes 81
        // 5C are one character, and last stays false although 5C is the backslash code.
        if (IsDBCSLeadByte(static_cast<BYTE>(path[i])) && i + 1 < path.size()) ++i;
    }
    return last;
}

}  // namespace

ByteSet HttpGetBytes(const TextValue& address) {
    ShowPendingFrame();
    // Declared before the request, so it is destroyed after it and the session outlives the
    // handles opened on it.
    InternetHandle session(InternetOpenA(kHttpGetUserAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!session) return {};
    HttpRequestOptions options;
    options.flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE;
    options.version = "HTTP/1.0";
    options.acceptAnyType = false;
    HttpRequest opened = OpenHttpRequest(session.get(), address, options);
    if (!opened || HttpStatusOf(opened.request.get()) != HTTP_STATUS_OK) return {};

    ByteSet body;
    std::array<uint8_t, 65536> buffer;
    for (;;) {
        DWORD n = 0;
        // A read that fails midway throws away what was collected; success with zero bytes is the
        // end of the body.
        if (!InternetReadFile(opened.request.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &n)) return {};
        if (n == 0) break;
        body.insert(body.end(), buffer.begin(), buffer.begin() + n);
    }
    // A cut connection reads as a normal end: only the announced length tells.
    int64_t announced = AnnouncedContentLength(opened.request.get());
    // With no announced length (-1) the body is taken as it came. 900 bytes against an announced
    // 1000 give an empty result.
    if (announced >= 0 && static_cast<int64_t>(body.size()) < announced) return {};
    return body;
}

TextValue Utf8ToLocalText(const ByteSet& utf8) {
    size_t valid = ValidUtf8Prefix(utf8);
    if (valid == 0) return {};
    const char* source = reinterpret_cast<const char*>(utf8.data());
    // Each conversion runs twice, first with no output to get the length, then to fill the string.
    // The lengths are explicit, so no terminator is counted into the text.
    int wideLength = MultiByteToWideChar(CP_UTF8, 0, source, static_cast<int>(valid), nullptr, 0);
    std::wstring wide(static_cast<size_t>(wideLength), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, source, static_cast<int>(valid), wide.data(), wideLength);
    int localLength = WideCharToMultiByte(CP_ACP, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
    TextValue local(static_cast<size_t>(localLength), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), wideLength, local.data(), localLength, nullptr, nullptr);
    return local;
}

ByteSet DecipherBytes(const ByteSet& data, const TextValue& key, int32_t algorithm) {
    if (algorithm != 2 || key.empty()) return {};
    return Rc4(data, key);
}

void OpenWebPage(const TextValue& address) {
    ShellExecuteA(nullptr, "open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

TextValue SpecialFolderPath(int32_t folder) {
    if (folder != 8 && folder != 3) return {};
    // Only 8 and 3 get this far, so anything but 8 is the desktop.
    int csidl = folder == 8 ? CSIDL_APPDATA : CSIDL_DESKTOPDIRECTORY;
    char path[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path)) || path[0] == '\0') return {};
    TextValue result(path);
    if (!EndsWithBackslash(result)) result += '\\';
    return result;
}
