// Cutting a piece out of a text by searching it for markers. Positions are
// 1-based bytes; two-byte GBK characters are stepped over whole.
#pragma once

#include <cstdint>

#include "runtime/text.h"

// The bytes from the first byte of the text up to the occurrence of marker that
// the search finds; empty when there is none. start 0 or 1: the first
// occurrence; n > 1: the first at byte n or later; -1: the last occurrence;
// -k (k >= 2): the last occurrence inside the first length - k bytes.
TextValue TextBeforeMarker(const TextValue& text, const TextValue& marker, int32_t start = 0,
                           bool ignoreCase = false);

// The bytes between the first occurrence of leftMarker at or after start and
// the next occurrence of rightMarker after it; empty when either is missing.
// Inside both markers "#引号" stands for a double quote.
TextValue TextBetweenMarkers(const TextValue& text, const TextValue& leftMarker, const TextValue& rightMarker,
                             int32_t start = 0, bool ignoreCase = false);
