// The runtime's text, byte and number commands.
//
// TextValue holds GBK bytes; the empty string is the null text. Positions are
// 1-based byte positions, -1 means "not found". A byte of 0x80 or above starts
// a two-byte character, which every search steps over whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using TextValue = std::string;
using ByteSet = std::vector<uint8_t>;

int32_t TextLength(const TextValue& text);

// First occurrence of part starting at byte max(start, 1) or later.
int32_t TextFind(const TextValue& text, const TextValue& part, int32_t start = 1, bool ignoreCase = false);
// Last occurrence lying wholly inside the first min(start - 1, length) bytes.
int32_t TextFindBackward(const TextValue& text, const TextValue& part, int32_t start, bool ignoreCase = false);
// Every occurrence, left to right without overlap.
TextValue TextReplace(const TextValue& text, const TextValue& part, const TextValue& replacement,
                      bool ignoreCase = false);

TextValue TextLeft(const TextValue& text, int32_t n);
TextValue TextRight(const TextValue& text, int32_t n);
TextValue TextMiddle(const TextValue& text, int32_t start, int32_t n);
TextValue TextToUpper(const TextValue& text);
TextValue TextToLower(const TextValue& text);
// Unsigned value of the byte at a 1-based position; 0 when there is none.
int32_t TextCharCode(const TextValue& text, int32_t position = 1);
// 0 when equal; with caseSensitive false, ASCII letters match their other case.
int32_t TextCompare(const TextValue& a, const TextValue& b, bool caseSensitive = true);
TextValue TextOfSpaces(int32_t n);
// A copy of the NUL-terminated text at address; null gives the empty text.
TextValue TextFromAddress(const char* address);
// Address of the text's characters; null for the empty text.
const char* DataAddressOf(const TextValue& text);

ByteSet TextToBytes(const TextValue& text);
ByteSet MakeZeroBytes(int32_t n);
ByteSet BytesLeft(const ByteSet& bytes, int32_t n);

TextValue ToText(int32_t value);
TextValue ToText(int64_t value);
// The bytes up to the first zero byte, as a text.
TextValue ToText(const ByteSet& bytes);
// Truncates toward zero; values outside int32 are clamped.
int32_t ToInt(double value);
// Leading white space, an optional sign, then decimal digits; no digits give 0.
int64_t ToInt64(const TextValue& text);
int64_t ToInt64(const char* text);

int32_t TickCount();
// File name of the running executable, without its folder.
TextValue GetExeFileName();
