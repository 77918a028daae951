// The single-instance guard and the window routines with which a second copy
// brings the running copy's window to the front.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>

#include "runtime/text.h"

// Creates the named event and returns when no other copy holds it; otherwise
// calls onAlreadyRunning, shows the message, activates the running copy's
// window as asked, and ends the program with exit code 0. An empty or left-out
// name is the MD5 of a fixed text; only a left-out messageText takes the default.
void EnsureSingleInstance(std::optional<TextValue> eventName = std::nullopt, bool showMessage = false,
                          std::optional<TextValue> messageText = std::nullopt, int32_t messageStyle = 0,
                          bool activateRunning = false, void* onAlreadyRunning = nullptr);

// Calls the routine at the address with the given int32 arguments (at most 15)
// when IsBadCodePtr accepts the address; its result, or 0.
template <typename... Arguments>
int32_t CallSubroutineChecked(void* routineAddress, Arguments... arguments) {
    static_assert(sizeof...(Arguments) <= 15, "at most 15 arguments");
    if (IsBadCodePtr(reinterpret_cast<FARPROC>(routineAddress))) return 0;
    using Routine = int32_t(WINAPI*)(decltype(static_cast<int32_t>(arguments))...);
    return reinterpret_cast<Routine>(routineAddress)(static_cast<int32_t>(arguments)...);
}

// The first visible parentless top-level window, searched for 100 ms, of the
// first other process whose executable has this file name (case ignored);
// 0 when that process has none, -1 when there is no such process.
HWND FindWindowOfExe(const TextValue& exeName);

// Id of the first process in a snapshot, other than the calling one, whose
// executable file name equals exeName; 0 when none does.
DWORD FindProcessByExeName(const TextValue& exeName, bool caseSensitive = false);

// The first parentless top-level window in Z order of the process, visible when
// visibleOnly, holding titlePart in its title and classPart in its class name
// (a left-out part sets no condition); 0 at the end of the list or after
// timeoutMs (left out or negative: 31,536,000).
HWND FindProcessWindow(DWORD processId, std::optional<TextValue> titlePart = std::nullopt,
                       std::optional<TextValue> classPart = std::nullopt,
                       std::optional<int32_t> timeoutMs = std::nullopt, bool visibleOnly = true);

TextValue GetWindowClassText(HWND windowHandle);
// The title as UTF-16LE followed by a wide NUL: 2 * (length + 1) bytes, or
// empty when the title is empty or cannot be read.
ByteSet GetWindowTitleWide(HWND windowHandle);
TextValue GetWindowTitleText(HWND windowHandle);

// SetWindowPos to HWND_TOPMOST or HWND_NOTOPMOST, showing the window in place.
BOOL SetWindowTopmost(HWND windowHandle, bool topmost = false);
bool IsWindowMinimized(HWND windowHandle);
BOOL RestoreWindow(HWND windowHandle);
// SetActiveWindow with the window's thread input attached around it; the
// window that was active before, or 0.
HWND ActivateWindow(HWND windowHandle);
