// The edit box's content and caret, as GBK bytes: a lead byte 0x81..0xFE and
// the byte after it are one character. No window is needed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ui {

class EditModel {
public:
    const std::string& Text() const { return text_; }
    // Replaces the content; the caret goes to its start, as in an edit control.
    void SetText(std::string gbk);

    size_t Caret() const { return caret_; }
    size_t Anchor() const { return anchor_; }
    bool HasSelection() const { return caret_ != anchor_; }
    std::pair<size_t, size_t> Selection() const;  // byte range, begin <= end
    std::string SelectedText() const;

    // Replaces the selection (or inserts at the caret).
    void Insert(std::string_view gbk);
    void Backspace();
    void Delete();
    void MoveLeft(bool extend);
    void MoveRight(bool extend);
    void Home(bool extend);
    void End(bool extend);
    void SelectAll();
    // Moves the caret to the character boundary at or before the byte offset.
    void SetCaret(size_t offset, bool extend);

    // Byte offsets of every character start, then the text's length.
    std::vector<size_t> Boundaries() const;
    // Index into Boundaries() of a byte offset that is a boundary.
    size_t BoundaryIndex(size_t offset) const;

private:
    size_t Previous(size_t offset) const;
    size_t Next(size_t offset) const;
    void DeleteSelection();

    std::string text_;
    size_t caret_ = 0;
    size_t anchor_ = 0;
};

}  // namespace ui
