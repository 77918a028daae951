/*
 * Splits text into index spans, first at line feeds and then, inside a paragraph, by growing a
 * line one UTF-16 unit at a time until the callback measures it wider than the limit. The spans
 * point into the caller's text, and an empty paragraph still gives one empty span.
 */
#include "ui/line_break.h"

namespace ui {

namespace {

// Punctuation that does not begin a line: it is carried over with the
// character before it.
bool ClosesText(wchar_t c) {
    static constexpr std::wstring_view closing = L"，。、；：？！）》」』”’,.;:?!)%";
    return closing.find(c) != std::wstring_view::npos;
}

}  // namespace

std::vector<LineSpan> BreakLines(std::wstring_view text, float maxWidth, const MeasureText& measure) {
    std::vector<LineSpan> lines;
    size_t paragraph = 0;
    while (paragraph <= text.size()) {
        size_t stop = text.find(L'\n', paragraph);
        if (stop == std::wstring_view::npos) stop = text.size();
        size_t paragraphEnd = (stop > paragraph && text[stop - 1] == L'\r') ? stop - 1 : stop;

        size_t start = paragraph;
        do {
            size_t end = start, lastBlank = std::wstring_view::npos;
            while (end < paragraphEnd) {
                // Tested before the blank is noted, so a blank that itself overflows still counts
                // as a break: "ab cd" with room for two characters gives "ab" and "cd".
                bool overflows = end > start && measure(text.substr(start, end + 1 - start)) > maxWidth;
                if (text[end] == L' ') lastBlank = end;
                if (overflows) break;
                ++end;
            }
            if (end < paragraphEnd && lastBlank != std::wstring_view::npos && lastBlank > start) {
                size_t lineEnd = lastBlank;
                while (lineEnd > start && text[lineEnd - 1] == L' ') --lineEnd;
                lines.push_back({start, lineEnd});
                start = lastBlank;
                while (start < paragraphEnd && text[start] == L' ') ++start;
            } else {
                // Gives up one character so the punctuation has company: "abc." with room for
                // three becomes "ab" and "c.".
                if (end < paragraphEnd && end > start + 1 && ClosesText(text[end])) --end;
                lines.push_back({start, end});
                start = end;
            }
        } while (start < paragraphEnd);

        if (stop == text.size()) break;
        paragraph = stop + 1;
    }
    return lines;
}

}  // namespace ui
