#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string Folder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string p(path);
    return p.substr(0, p.find_last_of('\\') + 1);
}

struct ProbeRun {
    DWORD exitCode = 0;
    std::string log;
};

ProbeRun RunProbe(const std::string& arguments, const std::string& name) {
    ProbeRun run;
    std::string log = Folder();
    log.append(name).append(".log");
    DeleteFileA(log.c_str());
    std::string command = "\"";
    command.append(Folder()).append("handlers_probe.exe\" ").append(arguments).append(" \"").append(log).append("\"");
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        ADD_FAILURE() << "cannot start " << command;
        return run;
    }
    if (WaitForSingleObject(pi.hProcess, 20000) != WAIT_OBJECT_0) {
        TerminateProcess(pi.hProcess, 99);
        ADD_FAILURE() << "probe did not end";
    }
    GetExitCodeProcess(pi.hProcess, &run.exitCode);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    std::ifstream in(log, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    run.log = ss.str();
    return run;
}

TEST(WindowHandlersProcess, ExitQuestionAnsweredWithOkEndsTheProgramWithZero) {
    ProbeRun run = RunProbe("exit-ok", "exit-ok");
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.log, "ReleaseGlobals\n");
}

TEST(WindowHandlersProcess, RunButtonStartsTheInstalledProgramAndEnds) {
    std::string marker = Folder() + "run_target_started.txt";
    DeleteFileA(marker.c_str());
    ProbeRun run = RunProbe("run \"" + Folder() + "handlers_probe.exe\"", "run");
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.log, "ReleaseGlobals\n");
    bool started = false;
    for (int i = 0; i < 100 && !started; ++i) {
        started = GetFileAttributesA(marker.c_str()) != INVALID_FILE_ATTRIBUTES;
        if (!started) Sleep(100);
    }
    EXPECT_TRUE(started);
}

TEST(WindowHandlersProcess, RunButtonEndsWithZeroWhenTheProgramIsMissing) {
    ProbeRun run = RunProbe("run \"C:\\no such folder\\QXrivi.exe\"", "run-missing");
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.log, "ReleaseGlobals\n");
}

}  // namespace
