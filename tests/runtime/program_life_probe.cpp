// A small program on the runtime's program life, started by runtime_program_test
// as a separate process: each scenario ends the process its own way, and every
// exit routine appends its name to the log file given on the command line.
//
//   program_life_probe.exe SCENARIO LOGFILE
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "installer/globals.h"
#include "runtime/program.h"
#include "runtime/test_hooks.h"
#include "tests/tools/test_support.h"

namespace {

std::string g_scenario;
std::string g_logPath;

void Log(const char* line) {
    if (FILE* f = std::fopen(g_logPath.c_str(), "ab")) {
        std::fprintf(f, "%s\n", line);
        std::fclose(f);
    }
}

void LoggedReleaseGlobals() {
    Log("ReleaseGlobals");
    ReleaseGlobals();
}
void RoutineA() { Log("A"); }
void RoutineB() { Log("B"); }

void OnCreated() {
    if (g_scenario == "close") {
        // As if the system's close command reached the window while it waits.
        PostMessageA(GetWindowHandle(), WM_SYSCOMMAND, SC_CLOSE, 0);
    } else if (g_scenario == "endprogram") {
        RegisterExitRoutine(RoutineA);
        RegisterExitRoutine(RoutineB);
        RegisterExitRoutine(RoutineA);
        RegisterExitRoutine(LoggedReleaseGlobals);
        EndProgram(0);
    } else if (g_scenario == "fatal") {
        RegisterExitRoutine(RoutineA);
        RaiseRuntimeError("测试错误");
    } else if (g_scenario == "destroy-in-created") {
        DestroyWindow(GetWindowHandle());
    }
}

}  // namespace

int32_t ProbeStart() {
    if (g_scenario == "bad-description") SetWindowDescriptionOverrideForTest("{\"window\": {\"name\": 1}");
    InitRuntime(WindowHandlerTable({{"OnStartWindowCreated", [](int32_t) { OnCreated(); }}}));
    CreateDownloader();
    RegisterExitRoutine(LoggedReleaseGlobals);
    LoadStartWindow();
    int32_t quit = RunMessageLoop();
    Log(("loop ended " + std::to_string(quit)).c_str());
    return 0;
}

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    g_scenario = argv[1];
    g_logPath = argv[2];
    EndProgram(ProbeStart());
}
