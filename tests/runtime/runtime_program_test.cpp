/*
 * Tests how the runtime starts, pumps messages and ends. Endings cannot be tested in this process,
 * so RunProbe starts program_life_probe.exe with a scenario name, answers its message box if one
 * appears, and returns the exit code and the log its exit routines wrote. The remaining tests call
 * the runtime directly and share this thread's message queue, so each must leave no quit message
 * or canned answer behind.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "runtime/program.h"
#include "runtime/test_hooks.h"
#include "support/module_startup.h"
#include "tests/tools/test_support.h"
#include "ui/frame_scheduler.h"

namespace {

struct BoxSeen {
    std::string caption, text;
};

// Passed to the window enumeration through its LPARAM: the process to look for goes in, the box
// found comes out.
struct BoxSearch {
    DWORD pid;
    HWND box = nullptr;
};

BOOL CALLBACK FindBoxOfProcess(HWND hwnd, LPARAM param) {
    auto* search = reinterpret_cast<BoxSearch*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    char cls[32] = {};
    GetClassNameA(hwnd, cls, sizeof(cls));
    // #32770 is the window class of Windows dialogs, message boxes included. The process id keeps
    // boxes of other programs out, and returning FALSE stops the enumeration at the first match.
    if (pid == search->pid && std::strcmp(cls, "#32770") == 0 && IsWindowVisible(hwnd)) {
        search->box = hwnd;
        return FALSE;
    }
    return TRUE;
}

struct ProbeRun {
    DWORD exitCode = 0;
    std::string log;
    bool sawBox = false;
    BoxSeen box;
};

// Runs the probe; answers a message box of the child with OK when one appears.
ProbeRun RunProbe(const std::string& scenario) {
    ProbeRun run;
    std::string log = TestFolder();
    log.append("probe-").append(scenario).append(".log");
    // The probe appends to its log, so lines of an earlier run would otherwise be read as part of
    // this one.
    DeleteFileA(log.c_str());
    std::string command = "\"";
    command.append(TestFolder()).append("program_life_probe.exe\" ").append(scenario).append(" \"").append(log).append("\"");
    ChildRun child = RunChildProcess(command, 20000, [&](DWORD pid) {
        BoxSearch search{pid};
        EnumWindows(FindBoxOfProcess, reinterpret_cast<LPARAM>(&search));
        if (!search.box) return;
        Sleep(100);
        char text[256] = {}, caption[256] = {};
        GetDlgItemTextA(search.box, 0xFFFF, text, sizeof(text));
        GetWindowTextA(search.box, caption, sizeof(caption));
        run.sawBox = true;
        run.box = {caption, text};
        // Posted, not sent, so this process does not wait while the child closes its box.
        PostMessageA(search.box, WM_COMMAND, IDOK, 0);
    });
    EXPECT_TRUE(child.started && child.ended) << "probe did not start or did not end";
    run.exitCode = child.exitCode;
    run.log = ReadWholeFile(log);
    return run;
}

TEST(ProgramLife, ClosingTheWindowEndsTheLoopAndRunsTheExitRoutineOnce) {
    ProbeRun run = RunProbe("close");
    EXPECT_EQ(run.exitCode, 0u);
    // The loop returns first; the exit routine runs only when main passes the result to
    // EndProgram.
    EXPECT_EQ(run.log, "loop ended 0\nReleaseGlobals\n");
    EXPECT_FALSE(run.sawBox);
}

TEST(ProgramLife, WindowDestroyedInsideCreatedIsNotShownAndTheLoopReturnsAtOnce) {
    ProbeRun run = RunProbe("destroy-in-created");
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.log, "loop ended 0\nReleaseGlobals\n");
}

// The probe ends itself inside the created handler, while the window is still loading, so the log
// has no "loop ended" line.
TEST(ProgramLife, EndProgramRunsExitRoutinesInRegistrationOrderWithoutDuplicates) {
    ProbeRun run = RunProbe("endprogram");
    EXPECT_EQ(run.exitCode, 0u);
    // ReleaseGlobals was registered first by ProgramStart; its second
    // registration and A's are ignored.
    EXPECT_EQ(run.log, "ReleaseGlobals\nA\nB\n");
}

TEST(ProgramLife, FatalRuntimeErrorShowsItsBoxRunsNoExitRoutineAndExitsMinusOne) {
    ProbeRun run = RunProbe("fatal");
    // Exit code -1 read as an unsigned DWORD.
    EXPECT_EQ(run.exitCode, 0xFFFFFFFFu);
    // Routines had been registered by then, so an empty log shows that they were skipped.
    EXPECT_EQ(run.log, "");
    EXPECT_TRUE(run.sawBox);
    EXPECT_EQ(run.box.text, "测试错误");
}

// The description the probe sets for this scenario lacks its last closing brace and cannot be
// parsed.
TEST(ProgramLife, UnusableWindowDescriptionIsTheFatalErrorOfLoading) {
    ProbeRun run = RunProbe("bad-description");
    EXPECT_EQ(run.exitCode, 0xFFFFFFFFu);
    EXPECT_EQ(run.log, "");
    EXPECT_TRUE(run.sawBox);
    EXPECT_EQ(run.box.text, "载入启动窗口失败");
}

TEST(ProgramLife, RunMessageLoopReturnsAtOnceWithoutAWindow) { EXPECT_EQ(RunMessageLoop(), 0); }

TEST(ProgramLife, PumpMessagesLeavesAQuitMessageQueued) {
    PostQuitMessage(7);
    PumpMessages();
    MSG msg;
    // Removing the message proves that it was still queued and also keeps it from ending a loop in
    // a later test.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 7u);
}

TEST(ProgramLife, AfterAPassThatFoundNothingPumpMessagesLeavesTheQueueForAFewMilliseconds) {
    HWND counter = AppMessageCounter();
    ASSERT_NE(counter, nullptr);
    g_appMessagesSeen = 0;
    // Lets any quiet period started by an earlier test run out.
    Sleep(2 * kQuietPassMs);
    const int64_t start = ui::MonotonicNowUs();
    PumpMessages();
    PumpMessages();  // one of the two passes found the queue empty
    PostMessageA(counter, WM_APP, 0, 0);
    // Checked only while the quiet period surely still lasts, with 500 microseconds to spare. If
    // kQuietPassMs were 5, the limit would be 4500; a slower machine skips the check instead of
    // failing it.
    if (ui::MonotonicNowUs() - start < kQuietPassMs * 1000 - 500) {
        PumpMessages();
        EXPECT_EQ(g_appMessagesSeen, 0) << "the queue was read within the quiet period";
    }
    Sleep(2 * kQuietPassMs);
    PumpMessages();
    // The held message was only delayed, not lost, and is counted exactly once.
    EXPECT_EQ(g_appMessagesSeen, 1);
    // After a pass that found messages the next one reads the queue at once:
    // input that keeps coming is never held.
    for (int seen = 2; seen <= 4; ++seen) {
        PostMessageA(counter, WM_APP, 0, 0);
        PumpMessages();
        EXPECT_EQ(g_appMessagesSeen, seen);
    }
}

TEST(ProgramLife, FreeMemoryIgnoresNullAndConstants) {
    static const char kConstant[] = "V11";
    FreeMemory(nullptr);
    // The array was never allocated, so FreeMemory has to recognize that and leave it alone.
    FreeMemory(const_cast<char*>(kConstant));
    void* block = AllocMemory(64);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(static_cast<unsigned char*>(block)[0], 0);
    FreeMemory(block);
}

int AnswerCancel(const TextValue&, uint32_t, const TextValue&, HWND) { return IDCANCEL; }
int AnswerOk(const TextValue&, uint32_t, const TextValue&, HWND) { return IDOK; }

TEST(ProgramLife, ShowMessageBoxGivesTheButtonIndex) {
    SetMessageBoxAnswerForTest(AnswerOk);
    // The result is the button's position counted from 0, not its Windows id: OK is 0 and Cancel
    // is 1, while IDOK is 1 and IDCANCEL is 2.
    EXPECT_EQ(ShowMessageBox("q", MB_OKCANCEL, "c"), 0);
    SetMessageBoxAnswerForTest(AnswerCancel);
    EXPECT_EQ(ShowMessageBox("q", MB_OKCANCEL, "c"), 1);
    SetMessageBoxAnswerForTest(nullptr);
}

TEST(ModuleStartup, CodePageIs936WhateverTheAnsiCodePage) {
    EXPECT_EQ(InitMainModule(), 0);
    EXPECT_EQ(InitUtilityModule(), 0);
    EXPECT_EQ(g_codePage, 936);
    InitUtilityModule();
    EXPECT_EQ(g_codePage, 936);
}

}  // namespace
