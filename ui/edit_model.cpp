/*
 * Keeps the caret and anchor as byte offsets into the text, with the selection lying between them
 * in either order. Edits work by shaping a selection and passing it to DeleteSelection, which
 * leaves both offsets at its start. Movement goes through the character boundaries, which are
 * recomputed from the text on each call, so no index can go stale.
 */
#include "ui/edit_model.h"

#include <algorithm>

namespace ui {

namespace {

bool IsLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

}  // namespace

void EditModel::SetText(std::string gbk) {
    text_ = std::move(gbk);
    caret_ = anchor_ = 0;
}

std::pair<size_t, size_t> EditModel::Selection() const { return {std::min(caret_, anchor_), std::max(caret_, anchor_)}; }

std::string EditModel::SelectedText() const {
    auto [begin, end] = Selection();
    return text_.substr(begin, end - begin);
}

// Has to scan from the start, since a second byte can also lie in the lead range. Bytes B0 A1 41
// give 0, 2, 3; a lead byte ending the text counts as one character.
std::vector<size_t> EditModel::Boundaries() const {
    std::vector<size_t> starts;
    size_t i = 0;
    while (i < text_.size()) {
        starts.push_back(i);
        i += (IsLeadByte(static_cast<unsigned char>(text_[i])) && i + 1 < text_.size()) ? 2 : 1;
    }
    starts.push_back(text_.size());
    return starts;
}

// An offset inside a character yields the index of the next boundary.
size_t EditModel::BoundaryIndex(size_t offset) const {
    auto b = Boundaries();
    return static_cast<size_t>(std::lower_bound(b.begin(), b.end(), offset) - b.begin());
}

size_t EditModel::Previous(size_t offset) const {
    size_t previous = 0;
    for (size_t b : Boundaries()) {
        if (b >= offset) break;
        previous = b;
    }
    return previous;
}

size_t EditModel::Next(size_t offset) const {
    for (size_t b : Boundaries()) {
        if (b > offset) return b;
    }
    return text_.size();
}

void EditModel::DeleteSelection() {
    auto [begin, end] = Selection();
    text_.erase(begin, end - begin);
    caret_ = anchor_ = begin;
}

void EditModel::Insert(std::string_view gbk) {
    DeleteSelection();
    text_.insert(caret_, gbk);
    caret_ = anchor_ = caret_ + gbk.size();
}

// Without a selection, the character before the caret becomes one; at offset 0 it is empty and
// nothing is erased.
void EditModel::Backspace() {
    if (!HasSelection()) anchor_ = Previous(caret_);
    DeleteSelection();
}

void EditModel::Delete() {
    if (!HasSelection()) anchor_ = Next(caret_);
    DeleteSelection();
}

// An unextended move first collapses a selection to its left edge without stepping further.
void EditModel::MoveLeft(bool extend) {
    if (!extend && HasSelection()) {
        caret_ = anchor_ = Selection().first;
        return;
    }
    caret_ = Previous(caret_);
    if (!extend) anchor_ = caret_;
}

void EditModel::MoveRight(bool extend) {
    if (!extend && HasSelection()) {
        caret_ = anchor_ = Selection().second;
        return;
    }
    caret_ = Next(caret_);
    if (!extend) anchor_ = caret_;
}

void EditModel::Home(bool extend) { SetCaret(0, extend); }

void EditModel::End(bool extend) { SetCaret(text_.size(), extend); }

void EditModel::SelectAll() {
    anchor_ = 0;
    caret_ = text_.size();
}

// Offsets past the end snap to the text's length.
void EditModel::SetCaret(size_t offset, bool extend) {
    size_t snapped = 0;
    for (size_t b : Boundaries()) {
        if (b > offset) break;
        snapped = b;
    }
    caret_ = snapped;
    if (!extend) anchor_ = caret_;
}

}  // namespace ui
