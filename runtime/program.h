// The host runtime's program life: start-up, exit routines, the message loop
// and the fatal run-time error.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <span>

#include "runtime/text.h"

// An event handler named in the window description. Handlers of events that
// carry no argument receive 0.
using EventHandlerProc = void (*)(int32_t argument);

struct HandlerBinding {
    const char* name;  // as the window description names it
    EventHandlerProc proc;
};

using ExitRoutine = void (*)();

// COM for this thread, the program's folder as current folder, the window
// description parsed and each of its event bindings resolved to a handler.
// A description that cannot be used is reported by LoadStartWindow.
void InitRuntime(std::span<const HandlerBinding> handlers);

// Adds a routine to the shutdown list unless it is there already.
void RegisterExitRoutine(ExitRoutine routine);

// Runs the exit routines in registration order, uninitialises COM and ends
// the process with the code.
[[noreturn]] void EndProgram(int32_t code);

// Shows the runtime's error box, empties the shutdown list and ends the
// process with exit code -1.
[[noreturn]] void RaiseRuntimeError(const TextValue& message);

// Process heap. A failed allocation is a fatal run-time error; freeing null or
// a block that lies in the program's image is a no-op.
void* AllocMemory(size_t bytes);
void FreeMemory(void* block);

// Creates the start window and its units hidden, raises Created, then shows
// the window if it still exists.
void LoadStartWindow();

// Dispatches messages until WM_QUIT; returns at once when no window exists.
// Returns the WM_QUIT value.
int32_t RunMessageLoop();

// Processes the pending messages; a quit message ends the pass and stays
// queued. Under Wine reading an empty queue costs wineserver round trips (more
// than a 10 KiB read), so after a pass that found nothing, the calls of the
// next kQuietPassMs skip the queue; pending input waits at most that long.
// Every call draws the start window's frame once its interval is up.
void PumpMessages();
constexpr int32_t kQuietPassMs = 4;

// Draws the start window's pending frame now. Called before the thread blocks
// in a wait of ours (network, disk, the zip unit, a modal box): drawing is
// coalesced, but a written value is never held back across a wait.
void ShowPendingFrame();

// MessageBoxA, task-modal unless a system-modal style is given. Returns the
// 0-based index of the chosen button within the style's set (OK/Cancel: 0/1);
// a box closed without a choice counts as its cancel button.
int32_t ShowMessageBox(const TextValue& text, uint32_t style, const TextValue& caption, HWND owner = nullptr);

// While blocked, the start window ignores close requests from the system
// (WM_CLOSE, SC_CLOSE, whatever sends them); it is not blocked at start.
void SetWindowCloseBlocked(bool blocked);

// The start window's handle; null before LoadStartWindow created it.
HWND GetWindowHandle();

// The installer's entry, called once by the runtime's start-up.
int32_t ProgramStart();
