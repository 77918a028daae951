/*
 * Each test starts handlers_probe.exe as a child process, because the handlers under test end the
 * whole process, then checks its exit code and the log it wrote. A log of just "ReleaseGlobals"
 * proves that the exit routine ran once and that the handler did not return: the probe would then
 * add a line and exit with 3.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "tests/tools/test_support.h"

namespace {

struct ProbeRun {
    DWORD exitCode = 0;
    std::string log;
};

ProbeRun RunProbe(const std::string& arguments, const std::string& name) {
    std::string log = TestFolder();
    log.append(name).append(".log");
    // The probe appends to its log, so lines from an earlier run would otherwise be compared too.
    DeleteFileA(log.c_str());
    std::string command = "\"";
    command.append(TestFolder()).append("handlers_probe.exe\" ").append(arguments).append(" \"").append(log).append("\"");
    ChildRun child = RunChildProcess(command, 20000);
    EXPECT_TRUE(child.started && child.ended) << "probe did not start or did not end: " << command;
    return {child.exitCode, ReadWholeFile(log)};
}

TEST(WindowHandlersProcess, ExitQuestionAnsweredWithOkEndsTheProgramWithZero) {
    ProbeRun run = RunProbe("exit-ok", "exit-ok");
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.log, "ReleaseGlobals\n");
}

TEST(WindowHandlersProcess, RunButtonStartsTheInstalledProgramAndEnds) {
    std::string marker = TestFolder() + "run_target_started.txt";
    DeleteFileA(marker.c_str());
    ProbeRun run = RunProbe("run \"" + TestFolder() + "handlers_probe.exe\"", "run");
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.log, "ReleaseGlobals\n");
    bool started = false;
    for (int i = 0; i < 100 && !started; ++i) {
        // The started program may still be running after the probe ends, so its marker is polled
        // for, up to 100 times 100 ms.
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
