// Runs one window handler that ends the program, in a process of its own.
//
//   handlers_probe.exe exit-ok LOG        the exit question answered with OK
//   handlers_probe.exe run PROGRAM LOG    the run button with g_exePath = PROGRAM
//   handlers_probe.exe                    (as a started program) leaves a marker file
#include <windows.h>

#include <cstdio>
#include <string>

#include "installer/globals.h"
#include "installer/handlers.h"
#include "runtime/program.h"
#include "runtime/test_hooks.h"
#include "tests/tools/test_support.h"

namespace {

std::string g_log;

void Log(const char* line) {
    if (FILE* f = std::fopen(g_log.c_str(), "ab")) {
        std::fprintf(f, "%s\n", line);
        std::fclose(f);
    }
}

void LoggedReleaseGlobals() {
    Log("ReleaseGlobals");
    ReleaseGlobals();
}

int AnswerOk(const TextValue&, uint32_t, const TextValue&, HWND) { return IDOK; }

}  // namespace

int main(int argc, char** argv) {
    if (argc == 1) {
        if (FILE* f = std::fopen((TestFolder() + "run_target_started.txt").c_str(), "wb")) std::fclose(f);
        return 0;
    }
    std::string scenario = argv[1];
    g_log = argv[argc - 1];
    InitRuntime(WindowHandlerTable());
    CreateDownloader();
    RegisterExitRoutine(LoggedReleaseGlobals);
    LoadStartWindow();
    if (scenario == "exit-ok") {
        SetMessageBoxAnswerForTest(AnswerOk);
        OnExitClick();
    } else if (scenario == "run" && argc == 4) {
        g_exePath = argv[2];
        OnRunClick();
    }
    Log("handler returned");
    return 3;
}
