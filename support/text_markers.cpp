/*
 * Finds markers with TextFind or TextFindBackward and copies the bytes before or between them; a
 * position of -1 means not found and gives empty text.
 */
#include "support/text_markers.h"

TextValue TextBeforeMarker(const TextValue& text, const TextValue& marker, int32_t start, bool ignoreCase) {
    const int32_t length = TextLength(text);
    int32_t pos;
    if (start < 0) {
        // Widened first, since negating the smallest int32 would overflow. With length 10 and
        // start -3, from is 8.
        int64_t k = -static_cast<int64_t>(start);
        if (k == 1) k = 0;
        const int64_t from = static_cast<int64_t>(length) - k + 1;
        pos = from <= 1 ? -1 : TextFindBackward(text, marker, static_cast<int32_t>(from), ignoreCase);
    } else {
        pos = TextFind(text, marker, start == 0 ? 1 : start, ignoreCase);
    }
    if (pos == -1) return {};
    return TextLeft(text, pos - 1);
}

TextValue TextBetweenMarkers(const TextValue& text, const TextValue& leftMarker, const TextValue& rightMarker,
                             int32_t start, bool ignoreCase) {
    const TextValue quote = "\"";
    const TextValue left = TextReplace(leftMarker, "#引号", quote);
    const TextValue right = TextReplace(rightMarker, "#引号", quote);
    const int32_t p = TextFind(text, left, start, ignoreCase);
    if (p == -1) return {};
    // For "a[b]c" with "[" and "]", p is 2, from is 3 and q is 4, so one byte, "b", is returned.
    const int32_t from = p + TextLength(left);
    const int32_t q = TextFind(text, right, from, ignoreCase);
    if (q == -1) return {};
    return TextMiddle(text, from, q - from);
}
