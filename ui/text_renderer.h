// Anti-aliased text as coverage masks (GDI+, which keeps alpha on a 32-bit
// bitmap), so the kit can blend it in any colour and opacity.
#pragma once

#include <compare>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/bitmap.h"

namespace ui {

struct FontSpec {
    std::wstring face;
    int pixelSize = 12;  // em height in pixels
    bool bold = false;
    auto operator<=>(const FontSpec&) const = default;
};

enum class HAlign { Left, Center };
enum class VAlign { Top, Center };

// A mask and where its top-left corner lies relative to the text box.
struct TextBlock {
    CoverageMask mask;
    int x = 0;
    int y = 0;
    int lines = 0;
};

class TextRenderer {
public:
    TextRenderer();
    ~TextRenderer();
    TextRenderer(const TextRenderer&) = delete;
    TextRenderer& operator=(const TextRenderer&) = delete;

    // False when GDI+ could not be started.
    bool Ready() const;

    float Measure(const FontSpec& font, std::wstring_view text);
    int LineHeight(const FontSpec& font);
    // The text laid out in a box: wrapped to the box's width when wrap is set
    // (one line otherwise), aligned as asked. The mask is not clipped to the box.
    TextBlock Render(const FontSpec& font, std::wstring_view text, int boxWidth, int boxHeight, HAlign h, VAlign v,
                     bool wrap);
    // x of the caret before each UTF-16 unit of a single line, and after the last.
    std::vector<float> CaretOffsets(const FontSpec& font, std::wstring_view text);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ui
