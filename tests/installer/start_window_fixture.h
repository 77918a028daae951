// Shared by the installer tests: the folder of the test executable and the
// handler table for loading the real start window in-process.
#pragma once

#include <windows.h>

#include <cstdint>
#include <iterator>
#include <span>

#include "runtime/program.h"
#include "runtime/text.h"

// The folder of the running test executable, ending in a backslash.
inline TextValue TestFolder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    TextValue p(path);
    return p.substr(0, p.find_last_of('\\') + 1);
}

// Every handler name that the window description binds; only UnzipProgress
// does anything.
inline std::span<const HandlerBinding> StartWindowHandlers(EventHandlerProc onUnzipProgress) {
    EventHandlerProc ignore = [](int32_t) {};
    static HandlerBinding handlers[] = {
        {"OnStartWindowCreated", ignore}, {"QuickInstall", ignore},       {"CustomInstall", ignore},
        {"OnRunClick", ignore},           {"OnExitClick", ignore},        {"OnCustomLabelClick", ignore},
        {"OnCustomLabelHover", ignore},   {"OnBackToQuickClick", ignore}, {"OnBackLabelHover", ignore},
        {"OnChooseFolderClick", ignore},  {"OnUnzipProgress", ignore},
    };
    handlers[std::size(handlers) - 1].proc = onUnzipProgress;
    return handlers;
}
