// Shared by the installer tests: the handler table for loading the real start
// window in-process.
#pragma once

#include <windows.h>

#include <span>

#include "runtime/program.h"
#include "runtime/text.h"
#include "tests/tools/test_support.h"

// Every handler name that the window description binds; only UnzipProgress
// does anything.
inline std::span<const HandlerBinding> StartWindowHandlers(EventHandlerProc onUnzipProgress) {
    return WindowHandlerTable({{"OnUnzipProgress", onUnzipProgress}});
}
