// Breaking a label's text into lines that fit its width.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

namespace ui {

struct LineSpan {
    size_t begin = 0;  // UTF-16 units
    size_t end = 0;    // exclusive; spaces at a break are left out
};

using MeasureText = std::function<float(std::wstring_view)>;

// Greedy: a line breaks after its last blank when it has one, otherwise
// between the two characters where it overflows; a line holds at least one
// character; closing punctuation does not begin a line. A line feed always breaks.
std::vector<LineSpan> BreakLines(std::wstring_view text, float maxWidth, const MeasureText& measure);

}  // namespace ui
