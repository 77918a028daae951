// Conversions between local text (GBK) and wide text (UTF-16LE in a ByteSet),
// always through g_codePage, and the accessors with which the support routines
// hand wide text to Windows.
//
// Wide text comes terminated (its last two bytes are a wide NUL that counts in
// the length) or bare (no terminator). The empty wide text is the empty ByteSet
// in both forms, never a lone wide NUL.
#pragma once

#include <windows.h>

#include <cstdint>

#include "runtime/text.h"

// Terminated wide text of the text, or bare when asked; empty for the empty text.
ByteSet TextToUtf16(const TextValue& text, bool bare = false);
// Terminated wide text of the bytes before the first zero byte.
ByteSet MultiByteToUtf16(const ByteSet& bytes, int32_t codePage);
// The code units before the first zero unit (even offsets only), with one wide
// NUL appended when terminate is true and the result is not empty.
ByteSet CutAtWideNul(const ByteSet& wide, bool terminate = false);
TextValue Utf16ToText(const ByteSet& wide);
TextValue Utf16ToTextCp(const ByteSet& wide, int32_t codePage = CP_ACP);
// The converted bytes without a terminating zero byte.
ByteSet Utf16ToMultiByte(const ByteSet& wide, int32_t codePage);

// Address of the first data byte; null for the empty ByteSet.
const uint8_t* ByteSetDataPointer(const ByteSet& bytes);
uint8_t* ByteSetDataPointer(ByteSet& bytes);
// Address of the first data byte of a ByteSet that is not empty.
const uint8_t* ByteSetDataAddress(const ByteSet& bytes);
// The little-endian 16-bit value stored at the address.
uint16_t ReadWordAt(const void* address);

// Kind 1: a byte buffer whose length becomes length when that is not greater
// than its length. Any other kind: a text cut after its first length bytes.
void TruncateText(TextValue& value, int32_t length, int32_t kind = 0);
void TruncateText(ByteSet& value, int32_t length, int32_t kind = 0);
