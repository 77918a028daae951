/*
 * Tests RunProgram by starting a small probe program that records its show command, flags, own
 * path and argument count in a file. The tests wait for that file and compare its text, since
 * RunProgram itself only tells whether the start counts as successful. Every fixture test starts
 * its own copy of the probe from a scratch folder, and cleanup has to allow for a probe that is
 * still ending.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/module_startup.h"
#include "support/run_program.h"
#include "support/utf16.h"

namespace {

// Static initialization completes the module setup before main, ahead of any RunProgram call.
const int kStartup = (InitMainModule(), InitUtilityModule());

std::wstring ProgramFolderW() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p(path);
    return p.substr(0, p.find_last_of(L'\\') + 1);
}

// The test's own scratch folder on C:, in ASCII, one per code page run.
std::string ScratchFolder() { return "C:\\support_run_program_" + std::to_string(GetACP()); }
std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// Polls until the record can be opened. The probe writes under a temporary name and renames at the
// end, so a record that exists is complete. After the timeout the result is empty, and the
// callers' searches fail.
std::string ReadRecord(const std::wstring& path, DWORD timeoutMs = 15000) {
    const DWORD start = GetTickCount();
    // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 gives
    // 32 ms.
    while (GetTickCount() - start < timeoutMs) {
        std::ifstream in(path.c_str(), std::ios::binary);
        if (in) {
            std::stringstream ss;
            ss << in.rdbuf();
            return ss.str();
        }
        Sleep(20);
    }
    return {};
}

class RunProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = ScratchFolder();
        CreateDirectoryW(Wide(folder_).c_str(), nullptr);
        // A copy of its own per test: a probe that is still ending cannot be overwritten.
        probe_ = folder_ + "\\" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".exe";
        ASSERT_TRUE(CopyFileW((ProgramFolderW() + L"run_program_probe.exe").c_str(), Wide(probe_).c_str(), FALSE));
    }
    void TearDown() override {
        // The record appears before the probe has exited, and a running program's file cannot be
        // deleted. The loop allows about 100 tries of 20 ms, two seconds, before giving up.
        for (int i = 0; i < 100 && !DeleteFileW(Wide(probe_).c_str()); ++i) Sleep(20);
        RemoveDirectoryW(Wide(folder_).c_str());
    }

    std::string folder_;
    std::string probe_;
};

// A file that is not there is the failure reported as false, with or without arguments and a show
// choice.
TEST_F(RunProgramTest, MissingFileIsFalse) {
    EXPECT_FALSE(RunProgram(folder_ + "\\missing.exe"));
    EXPECT_FALSE(RunProgram(folder_ + "\\missing.exe", "x", 3));
}

TEST_F(RunProgramTest, OtherShellFailuresAreTrue) {
    // No program is associated with the extension: SE_ERR_NOASSOC, reported as started.
    const std::wstring orphan = Wide(folder_) + L"\\data.qqzz";
    HANDLE h = CreateFileW(orphan.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    // The handle was opened without sharing, so it is closed before the shell is given the file.
    CloseHandle(h);
    EXPECT_TRUE(RunProgram(folder_ + "\\data.qqzz"));
    DeleteFileW(orphan.c_str());
    // An empty path reaches the shell as null, which fails, and not with 2.
    EXPECT_TRUE(RunProgram(""));
}

TEST_F(RunProgramTest, ShowChoicesMapToTheShowCommand) {
    struct Case {
        int32_t choice;
        int expectedShow;
    };
    // Choices 1 to 3 have their own show commands; 0 and values outside the range, here 4 and -1,
    // fall back to the normal window.
    const Case cases[] = {{0, SW_SHOWNORMAL}, {1, SW_HIDE},         {2, SW_SHOWMINNOACTIVE},
                          {3, SW_SHOWMAXIMIZED}, {4, SW_SHOWNORMAL}, {-1, SW_SHOWNORMAL}};
    for (const auto& c : cases) {
        // Adding 1 keeps the minus sign out of the name: choice -1 uses show0.txt and choice 4
        // uses show5.txt.
        const std::string record = folder_ + "\\show" + std::to_string(c.choice + 1) + ".txt";
        DeleteFileW(Wide(record).c_str());
        EXPECT_TRUE(RunProgram(probe_, "\"" + record + "\"", c.choice)) << c.choice;
        const std::string seen = ReadRecord(Wide(record));
        // Choice 1 expects "show 0 flags 1": SW_HIDE is 0, and the flag shows that the command was
        // really passed to the probe.
        EXPECT_NE(seen.find("show " + std::to_string(c.expectedShow) + " flags " +
                            std::to_string(STARTF_USESHOWWINDOW) + "\n"),
                  std::string::npos)
            << "choice " << c.choice << ": " << seen;
        // The quoted record path must arrive as one argument.
        EXPECT_NE(seen.find("args 1\n"), std::string::npos) << seen;
        DeleteFileW(Wide(record).c_str());
    }
}

TEST_F(RunProgramTest, LeftOutArgumentsStartTheProgramWithNone) {
    // Without arguments the probe names its record after its own path, so the text ends in
    // ".exe.txt".
    const std::wstring record = Wide(probe_) + L".txt";
    DeleteFileW(record.c_str());
    EXPECT_TRUE(RunProgram(probe_));
    const std::string seen = ReadRecord(record);
    EXPECT_NE(seen.find("show 1 "), std::string::npos) << seen;
    EXPECT_NE(seen.find("args 0\n"), std::string::npos) << seen;
    DeleteFileW(record.c_str());
}

TEST_F(RunProgramTest, ChinesePathReachesTheShellAsTheSameCharacters) {
    // GBK in the text, the same characters in UTF-16, whatever the ANSI code page.
    const std::wstring folderW = Wide(folder_) + L"\\运行目录";
    CreateDirectoryW(folderW.c_str(), nullptr);
    const std::wstring exeW = folderW + L"\\工具.exe";
    // The copy is started without arguments, so its record lands beside it, and finding it there
    // already shows that the right file was run.
    ASSERT_TRUE(CopyFileW(Wide(probe_).c_str(), exeW.c_str(), FALSE));
    const std::wstring record = exeW + L".txt";
    DeleteFileW(record.c_str());

    EXPECT_TRUE(RunProgram(folder_ + "\\运行目录\\工具.exe"));
    const std::string seen = ReadRecord(record);
    // The record is UTF-8, so the expected Chinese part is a u8 literal, joined to the ASCII
    // folder. The newline makes the path match to its end.
    EXPECT_NE(seen.find(folder_ + reinterpret_cast<const char*>(u8"\\运行目录\\工具.exe\n")), std::string::npos) << seen;
    DeleteFileW(record.c_str());
    // This subfolder has to be gone before teardown, which can remove the scratch folder only when
    // it is empty.
    for (int i = 0; i < 100 && !DeleteFileW(exeW.c_str()); ++i) Sleep(20);
    RemoveDirectoryW(folderW.c_str());
}

}  // namespace
