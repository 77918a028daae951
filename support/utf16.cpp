/*
 * Converts between local bytes and UTF-16LE by asking Windows for the needed size, allocating it
 * and converting in a second call. The text forms wrap the byte forms and read g_codePage at each
 * call, so InitUtilityModule has to run before them for code page 936 to apply. The remaining
 * routines cut buffers or give access to their bytes.
 */
#include "support/utf16.h"

#include <algorithm>
#include <cstring>

#include "support/module_startup.h"

ByteSet TextToUtf16(const TextValue& text, bool bare) {
    ByteSet wide = MultiByteToUtf16(TextToBytes(text), g_codePage);
    return bare ? CutAtWideNul(wide, false) : wide;
}

ByteSet MultiByteToUtf16(const ByteSet& bytes, int32_t codePage) {
    ByteSet data = bytes;
    // The length -1 below makes Windows read up to a zero byte, so one must exist. It also makes
    // data[0] readable for empty input.
    data.push_back(0);
    if (data[0] == 0) return {};
    const auto* source = reinterpret_cast<const char*>(data.data());
    int n = MultiByteToWideChar(static_cast<UINT>(codePage), 0, source, -1, nullptr, 0);
    if (n <= 0) return {};
    // The count includes the terminator: "ab" gives n = 3 and 6 bytes.
    ByteSet wide(static_cast<size_t>(n) * 2, 0);
    MultiByteToWideChar(static_cast<UINT>(codePage), 0, source, -1, reinterpret_cast<LPWSTR>(wide.data()), n);
    return wide;
}

ByteSet CutAtWideNul(const ByteSet& wide, bool terminate) {
    const size_t length = wide.size();
    if (length < 2) return {};
    // Without a zero unit everything is kept except an odd last byte: 5 bytes give 4.
    size_t k = length - (length % 2);
    for (size_t i = 0; i + 2 <= length; i += 2) {
        if (ReadWordAt(wide.data() + i) == 0) {
            k = i;
            break;
        }
    }
    if (k == 0) return {};
    ByteSet out(wide.begin(), wide.begin() + static_cast<ptrdiff_t>(k));
    if (terminate) out.insert(out.end(), 2, 0);
    return out;
}

ByteSet Utf16ToMultiByte(const ByteSet& wide, int32_t codePage) {
    ByteSet data = wide;
    data.insert(data.end(), 2, 0);
    const auto* source = reinterpret_cast<LPCWSTR>(data.data());
    if (lstrlenW(source) == 0) return {};
    int n = WideCharToMultiByte(static_cast<UINT>(codePage), 0, source, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    ByteSet buffer(static_cast<size_t>(n), 0);
    WideCharToMultiByte(static_cast<UINT>(codePage), 0, source, -1, reinterpret_cast<LPSTR>(buffer.data()), n,
                        nullptr, nullptr);
    // The count n includes the terminating zero, which is cut off here.
    buffer.resize(static_cast<size_t>(std::find(buffer.begin(), buffer.end(), uint8_t{0}) - buffer.begin()));
    return buffer;
}

TextValue Utf16ToTextCp(const ByteSet& wide, int32_t codePage) { return ToText(Utf16ToMultiByte(wide, codePage)); }

TextValue Utf16ToText(const ByteSet& wide) { return Utf16ToTextCp(wide, g_codePage); }

const uint8_t* ByteSetDataPointer(const ByteSet& bytes) { return bytes.empty() ? nullptr : bytes.data(); }

uint8_t* ByteSetDataPointer(ByteSet& bytes) { return bytes.empty() ? nullptr : bytes.data(); }

const uint8_t* ByteSetDataAddress(const ByteSet& bytes) { return bytes.data(); }

uint16_t ReadWordAt(const void* address) {
    uint8_t b[2];
    // Copied bytewise, so the address need not be even. The bytes 34 12 give 0x1234.
    std::memcpy(b, address, 2);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

void TruncateText(TextValue& value, int32_t length, int32_t kind) {
    (void)kind;  // a std::string has one length: both kinds cut it the same way
    if (length >= 0 && static_cast<size_t>(length) < value.size()) value.resize(static_cast<size_t>(length));
}

void TruncateText(ByteSet& value, int32_t length, int32_t kind) {
    // An equal length returns too, because value[length] would lie past the end.
    if (length < 0 || static_cast<size_t>(length) >= value.size()) return;
    if (kind == 1) {
        value.resize(static_cast<size_t>(length));
    } else {
        value[static_cast<size_t>(length)] = 0;  // taken as a text: it now ends there
    }
}
