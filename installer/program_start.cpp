/*
 * Binds handler names to functions and runs the program from runtime set-up to the end of the
 * message loop.
 */
#include "installer/globals.h"
#include "installer/handlers.h"
#include "runtime/program.h"
#include "support/module_startup.h"

std::span<const HandlerBinding> InstallerHandlers() {
    // Static because the returned span only points at the array and outlives the call.
    static const HandlerBinding handlers[] = {
        {"OnStartWindowCreated", [](int32_t) { OnStartWindowCreated(); }},
        {"QuickInstall", [](int32_t) { QuickInstall(); }},
        {"CustomInstall", [](int32_t) { CustomInstall(); }},
        {"OnRunClick", [](int32_t) { OnRunClick(); }},
        {"OnExitClick", [](int32_t) { OnExitClick(); }},
        {"OnCustomLabelClick", [](int32_t) { OnCustomLabelClick(); }},
        {"OnCustomLabelHover", OnCustomLabelHover},
        {"OnBackToQuickClick", [](int32_t) { OnBackToQuickClick(); }},
        {"OnBackLabelHover", OnBackLabelHover},
        {"OnChooseFolderClick", [](int32_t) { OnChooseFolderClick(); }},
        {"OnUnzipProgress", OnUnzipProgress},
    };
    return handlers;
}

int32_t ProgramStart() {
    InitRuntime(InstallerHandlers());
    CreateDownloader();
    // Registered after CreateDownloader, since ReleaseGlobals uses g_downloader unchecked.
    RegisterExitRoutine(ReleaseGlobals);
    InitMainModule();
    InitUtilityModule();
    // The window comes after the runtime has the handler table and both modules are initialised.
    LoadStartWindow();
    RunMessageLoop();
    return 0;
}
