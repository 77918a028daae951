// Hooks for in-process tests only; the program never sets them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "runtime/text.h"
#include "ui/start_window.h"

// Used by InitRuntime instead of the WINDOW_DESCRIPTION resource when set.
void SetWindowDescriptionOverrideForTest(const std::string& utf8Json);

// Answers message boxes instead of showing them: returns the Windows button id
// (IDOK, IDCANCEL, ...). Null restores the real boxes.
using MessageBoxAnswerProc = int (*)(const TextValue& text, uint32_t style, const TextValue& caption, HWND owner);
void SetMessageBoxAnswerForTest(MessageBoxAnswerProc proc);

// The kit's window, for rendering checks; null before LoadStartWindow.
ui::StartWindow* StartWindowForTest();
