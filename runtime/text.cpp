/*
 * Searches, cuts, compares and converts texts that are handled byte by byte. Searching, replacing
 * and case mapping start at the front and advance by CharWidth, so the second byte of a two-byte
 * character is never taken for the start of a match or for a letter. The cutting functions count
 * plain bytes instead and can split such a character. Indexes are 0-based inside the loops and
 * become 1-based on return. No state is kept between calls.
 */
#include "runtime/text.h"

#include <windows.h>

#include <algorithm>
#include <climits>

namespace {

// Only meaningful at the start of a character, because a trail byte can be 0x80 or above too.
bool IsLeadByte(unsigned char c) { return c >= 0x80; }

unsigned char FoldAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

// Does no bounds check of its own: the caller makes sure that at + part.size() does not pass the
// end of text.
bool MatchAt(const TextValue& text, size_t at, const TextValue& part, bool ignoreCase) {
    for (size_t k = 0; k < part.size(); ++k) {
        auto a = static_cast<unsigned char>(text[at + k]);
        auto b = static_cast<unsigned char>(part[k]);
        if (ignoreCase ? FoldAscii(a) != FoldAscii(b) : a != b) return false;
    }
    return true;
}

// Width of the character that starts at i: a lead byte takes its trail byte
// with it unless it is the last byte.
size_t CharWidth(const TextValue& text, size_t i) {
    return (IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) ? 2 : 1;
}

TextValue MapAsciiLetters(const TextValue& text, bool toUpper) {
    TextValue out = text;
    for (size_t i = 0; i < out.size();) {
        auto c = static_cast<unsigned char>(out[i]);
        if (IsLeadByte(c)) {
            i += CharWidth(out, i);  // a trail byte is never a letter of its own
            continue;
        }
        if (toUpper && c >= 'a' && c <= 'z') out[i] = static_cast<char>(c - 32);
        if (!toUpper && c >= 'A' && c <= 'Z') out[i] = static_cast<char>(c + 32);
        ++i;
    }
    return out;
}

}  // namespace

int32_t TextLength(const TextValue& text) { return static_cast<int32_t>(text.size()); }

int32_t TextFind(const TextValue& text, const TextValue& part, int32_t start, bool ignoreCase) {
    const size_t length = text.size();
    const int64_t first = std::max<int64_t>(start, 1);
    // Tested before the empty part, so an empty text gives -1 even when part is empty too.
    if (first > static_cast<int64_t>(length)) return -1;
    // An empty part is reported at 1 whatever start was: looking for "" in "abc" from 3 gives 1.
    if (part.empty()) return 1;
    for (size_t i = static_cast<size_t>(first - 1); i < length;) {
        // A lead byte that stands last has no trail byte: the scan ends there.
        if (IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 == length) break;
        if (i + part.size() <= length && MatchAt(text, i, part, ignoreCase)) return static_cast<int32_t>(i + 1);
        i += CharWidth(text, i);
    }
    return -1;
}

// Scans forward and keeps the latest hit, since character boundaries can only be told from the
// front. With "abab", "ab" and start 4 the limit is 3: the match at index 0 fits, the one at index
// 2 would end at 4, so the result is 1. With start 5 it is 3.
int32_t TextFindBackward(const TextValue& text, const TextValue& part, int32_t start, bool ignoreCase) {
    if (start <= 1) return -1;
    // start is at least 2 here, so the subtraction cannot wrap when cast to size_t.
    const size_t limit = std::min<size_t>(static_cast<size_t>(start) - 1, text.size());
    if (limit < 1) return -1;
    if (part.empty()) return 1;
    int32_t last = -1;
    for (size_t i = 0; i < limit;) {
        if (i + part.size() <= limit && MatchAt(text, i, part, ignoreCase)) last = static_cast<int32_t>(i + 1);
        i += CharWidth(text, i);
    }
    return last;
}

TextValue TextReplace(const TextValue& text, const TextValue& part, const TextValue& replacement, bool ignoreCase) {
    // An empty part would match everywhere and advance i by 0, so the loop would never end.
    if (text.empty() || part.empty()) return text;
    TextValue out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        // As in TextFind, a lead byte that stands last is no candidate.
        const bool loneLead = IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 == text.size();
        if (!loneLead && i + part.size() <= text.size() && MatchAt(text, i, part, ignoreCase)) {
            // The scan goes on behind the match and never looks at the inserted text: replacing
            // "aa" by "b" in "aaa" gives "ba".
            out += replacement;
            i += part.size();
            continue;
        }
        const size_t width = CharWidth(text, i);
        out.append(text, i, width);
        i += width;
    }
    return out;
}

TextValue TextLeft(const TextValue& text, int32_t n) {
    if (n <= 0) return {};
    return text.substr(0, std::min<size_t>(static_cast<size_t>(n), text.size()));
}

TextValue TextRight(const TextValue& text, int32_t n) {
    if (n <= 0) return {};
    const size_t count = std::min<size_t>(static_cast<size_t>(n), text.size());
    return text.substr(text.size() - count);
}

TextValue TextMiddle(const TextValue& text, int32_t start, int32_t n) {
    // substr throws when its position lies beyond the end, so start is checked first. A count that
    // is too large is cut by substr itself: "abcde" from 4 for 10 gives "de".
    if (start < 1 || static_cast<size_t>(start) > text.size() || n <= 0) return {};
    return text.substr(static_cast<size_t>(start) - 1, static_cast<size_t>(n));
}

TextValue TextToUpper(const TextValue& text) { return MapAsciiLetters(text, true); }
TextValue TextToLower(const TextValue& text) { return MapAsciiLetters(text, false); }

int32_t TextCharCode(const TextValue& text, int32_t position) {
    if (position < 1 || static_cast<size_t>(position) > text.size()) return 0;
    return static_cast<unsigned char>(text[static_cast<size_t>(position) - 1]);
}

// Bytes compare as unsigned values, so two-byte characters sort after ASCII. When one text is the
// beginning of the other, the shorter comes first: "ab" against "abc" gives -1.
int32_t TextCompare(const TextValue& a, const TextValue& b, bool caseSensitive) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        auto x = static_cast<unsigned char>(a[i]);
        auto y = static_cast<unsigned char>(b[i]);
        if (!caseSensitive) {
            x = FoldAscii(x);
            y = FoldAscii(y);
        }
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

TextValue TextOfSpaces(int32_t n) { return n <= 0 ? TextValue() : TextValue(static_cast<size_t>(n), ' '); }

TextValue TextFromAddress(const char* address) { return address ? TextValue(address) : TextValue(); }

// The pointer belongs to text and is valid only while that string lives unchanged.
const char* DataAddressOf(const TextValue& text) { return text.empty() ? nullptr : text.c_str(); }

ByteSet TextToBytes(const TextValue& text) { return ByteSet(text.begin(), text.end()); }

ByteSet MakeZeroBytes(int32_t n) { return n <= 0 ? ByteSet() : ByteSet(static_cast<size_t>(n), 0); }

ByteSet BytesLeft(const ByteSet& bytes, int32_t n) {
    if (n <= 0) return {};
    return ByteSet(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(std::min<size_t>(n, bytes.size())));
}

TextValue ToText(int32_t value) { return std::to_string(value); }
TextValue ToText(int64_t value) { return std::to_string(value); }

TextValue ToText(const ByteSet& bytes) {
    // Without a zero byte, end is the end of the set and all bytes are taken.
    auto end = std::find(bytes.begin(), bytes.end(), uint8_t{0});
    return TextValue(bytes.begin(), end);
}

int32_t ToInt(double value) {
    // NaN fails both range tests below and would reach the cast, which is undefined for it.
    if (!(value == value)) return 0;  // NaN
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(value);
}

int64_t ToInt64(const char* p) {
    if (!p) return 0;
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\v' || *p == '\f') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = (*p++ == '-');
    // Summed and negated as unsigned, so too many digits wrap modulo 2^64 instead of overflowing a
    // signed value, and the smallest int64 can be read. Reading stops at the first non-digit:
    // "-12x" gives -12.
    uint64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) value = value * 10 + static_cast<uint64_t>(*p - '0');
    return static_cast<int64_t>(negative ? (0 - value) : value);
}

int64_t ToInt64(const TextValue& text) { return ToInt64(text.c_str()); }

// The unsigned counter turns negative here after about 24.8 days of uptime and wraps after 49.7,
// so take differences in unsigned arithmetic.
int32_t TickCount() { return static_cast<int32_t>(GetTickCount()); }

TextValue GetExeFileName() {
    char path[MAX_PATH * 2] = {};
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof(path) - 1);
    // A failed call returns 0, which makes the path and the result empty.
    TextValue full(path, n);
    // Walk by characters so a GBK trail byte of 0x5C is not taken for a backslash.
    size_t nameStart = 0;
    for (size_t i = 0; i < full.size();) {
        auto c = static_cast<unsigned char>(full[i]);
        if (c >= 0x80 && i + 1 < full.size()) {
            i += 2;
            continue;
        }
        if (c == '\\' || c == '/') nameStart = i + 1;
        ++i;
    }
    return full.substr(nameStart);
}
