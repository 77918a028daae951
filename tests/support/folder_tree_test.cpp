/*
 * Exercises the folder-tree routines against real folders on drive C:, then looks at the disk
 * through the wide Windows API to see what was made, kept or removed. Each fixture test works in a
 * folder named after itself, below a scratch root that carries the ANSI code page number. The
 * routines receive narrow GBK text or UTF-16 byte sets, while the checks use wide literals for the
 * same names, so a wrong conversion shows up as a missing folder. Tests that change the current
 * directory must move it back out of the test folder before teardown, because Windows does not
 * remove a directory that is in use as one.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "support/folder_tree.h"
#include "support/module_startup.h"
#include "support/utf16.h"

namespace {

// Dynamic initialization runs this before main, so both modules are set up before a test calls a
// routine. The comma operator fixes the order, main module first, and keeps the second call's
// result.
const int kStartup = (InitMainModule(), InitUtilityModule());

// Each run gets its own scratch folder: the same tests run under two code pages at once.
std::string ScratchRoot() { return "C:\\support_folder_tree_" + std::to_string(GetACP()); }

// Widens byte by byte, which is right for ASCII alone: a two-byte GBK character would turn into
// two wrong units. Chinese names are therefore appended as wide literals after the conversion.
std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The failure value has all bits set, the directory bit included, so it must be excluded first or
// a missing path would pass as a folder.
bool IsDir(const std::wstring& path) {
    DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// The file is written and closed before its attributes are set, so a read-only one can still be
// given its byte. A failed ASSERT_NE leaves this helper only; the calling test is marked failed
// but goes on.
void MakeFile(const std::wstring& path, DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << "cannot create a test file";
    DWORD written = 0;
    WriteFile(h, "x", 1, &written, nullptr);
    CloseHandle(h);
    if (attributes != FILE_ATTRIBUTE_NORMAL) SetFileAttributesW(path.c_str(), attributes);
}

// Removes a test tree with the shell's own operation, independent of the routines under test.
void RemoveTree(const std::wstring& path) {
    WIN32_FIND_DATAW record;
    HANDLE h = FindFirstFileW((path + L"\\*").c_str(), &record);
    // For a path that does not exist the search fails and the final removal fails too, without
    // effect, so callers may pass a folder that was never made.
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = record.cFileName;
            // Without this the recursion would enter the same folder again, or climb to its parent
            // and delete there.
            if (name == L"." || name == L"..") continue;
            std::wstring full = path + L"\\" + name;
            // DeleteFileW refuses a read-only file, so the attributes are cleared first. The
            // folder test below uses the record read earlier and is not affected.
            SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (record.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(full);
            } else {
                DeleteFileW(full.c_str());
            }
        } while (FindNextFileW(h, &record));
        // An open search handle can keep the folder in use, so it is closed before the folder
        // itself is removed.
        FindClose(h);
    }
    RemoveDirectoryW(path.c_str());
}

// Keeps one path in two forms: root_ goes to the routines under test, wroot_ to the direct API
// calls that prepare and check. Both name the same folder.
class FolderTree : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root_ = ScratchRoot() + "\\" + info->name();
        wroot_ = Wide(root_);
        // A run that was broken off may have left its folder behind; with it still there, the
        // CreateDirectoryW asserted below would fail.
        RemoveTree(wroot_);
        CreateDirectoryW(Wide(ScratchRoot()).c_str(), nullptr);
        ASSERT_TRUE(CreateDirectoryW(wroot_.c_str(), nullptr));
    }
    void TearDown() override {
        RemoveTree(wroot_);
        RemoveDirectoryW(Wide(ScratchRoot()).c_str());  // only once the last test's folder is gone
    }

    // A tree with nested folders and read-only, hidden and system files.
    void MakeTree(const std::wstring& top) {
        // CreateDirectoryW makes one level at a time, so parents come before children, and folders
        // before the files in them.
        CreateDirectoryW(top.c_str(), nullptr);
        CreateDirectoryW((top + L"\\sub").c_str(), nullptr);
        CreateDirectoryW((top + L"\\sub\\deeper").c_str(), nullptr);
        CreateDirectoryW((top + L"\\empty").c_str(), nullptr);
        CreateDirectoryW((top + L"\\中文").c_str(), nullptr);
        MakeFile(top + L"\\plain.txt");
        MakeFile(top + L"\\readonly.txt", FILE_ATTRIBUTE_READONLY);
        MakeFile(top + L"\\hidden.txt", FILE_ATTRIBUTE_HIDDEN);
        MakeFile(top + L"\\system.txt", FILE_ATTRIBUTE_SYSTEM);
        MakeFile(top + L"\\all.txt", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
        MakeFile(top + L"\\sub\\deeper\\readonly.bin", FILE_ATTRIBUTE_READONLY);
        MakeFile(top + L"\\sub\\hidden.bin", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY);
        MakeFile(top + L"\\中文\\文件.txt", FILE_ATTRIBUTE_READONLY);
    }

    // A missing path or a plain file gives false, so a routine that removed the folder itself does
    // not pass as having emptied it.
    bool IsEmptyDir(const std::wstring& path) {
        if (!IsDir(path)) return false;
        WIN32_FIND_DATAW record;
        HANDLE h = FindFirstFileW((path + L"\\*").c_str(), &record);
        bool empty = true;
        if (h != INVALID_HANDLE_VALUE) {
            do {
                std::wstring name = record.cFileName;
                if (name != L"." && name != L"..") empty = false;
            } while (FindNextFileW(h, &record));
            FindClose(h);
        }
        return empty;
    }

    std::string root_;
    std::wstring wroot_;
};

TEST(IsSafeFolderPath, Table) {
    struct Case {
        const char* path;
        int32_t refusingRoots;
        int32_t acceptingRoots;
    };
    const Case cases[] = {
        {"C:\\", 0, 1},
        {"c:/", 0, 1},
        {"C:\\\\", 0, 1},
        {"C:\\\\\\\\", 0, 1},
        {"C:\\Windows", 1, 1},
        {"z:\\x", 1, 1},
        {"C:", 0, 0},            // no ":\" nor ":/"
        {"C:/\\", 1, 1},         // a slash root as EmptyDirectory hands it on: four bytes
        {"C:///x", 1, 1},        // tested as C:/x
        {"C:\\\\\\x", 1, 1},     // tested as C:\x
        {"ab:\\x", 1, 1},        // the pair may stand anywhere
        {"abc\\def", 0, 0},
        {"1:\\x", 0, 0},
        {"\\\\server\\share", 0, 0},
        {"\\C:\\x", 0, 0},
        {"/C:/x", 0, 0},
        {"\xD6\xD0:\\x", 0, 0},  // a two-byte character first
        {"", 0, 0},
        {"@:\\x", 0, 0},         // the codes next to the letters
        {"[:\\x", 0, 0},
        {"`:\\x", 0, 0},
        {"{:\\x", 0, 0},
        // 誠 (D5 5C) followed by a backslash is no pair of backslashes.
        {"C:\\\xD5\x5C\\", 1, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsSafeFolderPath(c.path, true), c.refusingRoots) << c.path;
        EXPECT_EQ(IsSafeFolderPath(c.path, false), c.acceptingRoots) << c.path;
        // Pins the default of the second argument: leaving it out must accept roots.
        EXPECT_EQ(IsSafeFolderPath(c.path), c.acceptingRoots) << c.path;
    }
}

TEST_F(FolderTree, IsDirectoryTellsFoldersFromFilesAndMissingPaths) {
    MakeFile(wroot_ + L"\\file.txt");
    CreateDirectoryW((wroot_ + L"\\中文目录").c_str(), nullptr);
    EXPECT_EQ(IsDirectory(root_), 1);
    EXPECT_EQ(IsDirectory(root_ + "\\"), 1);
    EXPECT_EQ(IsDirectory(root_ + "\\file.txt"), 0);
    EXPECT_EQ(IsDirectory(root_ + "\\missing"), 0);
    EXPECT_EQ(IsDirectory(root_ + "\\中文目录"), 1);  // GBK through 936 under either code page
    EXPECT_EQ(IsDirectory(""), 0);
    EXPECT_EQ(IsDirectoryWide({}), 0);
    // Called with one argument, TextToUtf16 keeps the closing NUL unit; a second argument of true
    // leaves it out, as later tests do.
    EXPECT_EQ(IsDirectoryWide(TextToUtf16(root_)), 1);
}

TEST_F(FolderTree, CreateFolderTreeMakesEveryLevel) {
    EXPECT_EQ(CreateFolderTree(root_ + "\\a\\b\\c"), 1);
    EXPECT_TRUE(IsDir(wroot_ + L"\\a\\b\\c"));
    // Existing levels are passed over.
    EXPECT_EQ(CreateFolderTree(root_ + "\\a\\b\\c\\d"), 1);
    EXPECT_TRUE(IsDir(wroot_ + L"\\a\\b\\c\\d"));
    // A trailing backslash: the folder is made at the backslash, the second call fails quietly.
    EXPECT_EQ(CreateFolderTree(root_ + "\\t\\u\\"), 1);
    EXPECT_TRUE(IsDir(wroot_ + L"\\t\\u"));
    EXPECT_EQ(CreateFolderTree(root_ + "\\中文\\数据\\图片"), 1);
    EXPECT_TRUE(IsDir(wroot_ + L"\\中文\\数据\\图片"));
    EXPECT_EQ(CreateFolderTree(""), 0);
}

TEST_F(FolderTree, CreateFolderTreeNeverCreatesTheFirstLevelAlone) {
    // Makes the relative names below resolve inside the test folder, where the checks can look for
    // them.
    ASSERT_TRUE(SetCurrentDirectoryW(wroot_.c_str()));
    // The prefix "rel" is not created on its own, so creating rel\b fails for want of a parent and
    // the final directory test gives 0.
    EXPECT_EQ(CreateFolderTree("rel\\b"), 0);
    EXPECT_FALSE(Exists(wroot_ + L"\\rel"));
    // Fewer than three characters: nothing is created, the result is the directory test.
    EXPECT_EQ(CreateFolderTree("ab"), 0);
    EXPECT_FALSE(Exists(wroot_ + L"\\ab"));
    CreateDirectoryW((wroot_ + L"\\xy").c_str(), nullptr);
    EXPECT_EQ(CreateFolderTree("xy"), 1);
    // Three characters and no backslash: the whole path is passed.
    EXPECT_EQ(CreateFolderTree("abc"), 1);
    EXPECT_TRUE(IsDir(wroot_ + L"\\abc"));
    // Moves the process out of the test folder so that teardown can remove it.
    SetCurrentDirectoryW(L"C:\\");
}

TEST_F(FolderTree, CreateFolderTreeTakesSlashesAsOrdinaryCharacters) {
    std::string slashed = root_;
    for (char& c : slashed) {
        if (c == '\\') c = '/';
    }
    // Only the whole path is passed, and C:/.../s1 does not exist.
    EXPECT_EQ(CreateFolderTree(slashed + "/s1/s2"), 0);
    EXPECT_FALSE(Exists(wroot_ + L"\\s1"));
    // Now a single level is missing: the parent exists, so the one call with the whole path is
    // enough.
    EXPECT_EQ(CreateFolderTree(slashed + "/s1"), 1);
    EXPECT_TRUE(IsDir(wroot_ + L"\\s1"));
}

TEST_F(FolderTree, CreateFolderTreeWideWithoutNulUnitPassesOnlyPrefixes) {
    // The bytes end with the last unit of "q". The prefix ending at \p is still cut at a
    // backslash, but nothing after it marks the end of the whole path, so q is not made.
    ByteSet bare = TextToUtf16(root_ + "\\p\\q", true);
    CreateFolderTreeWide(bare);
    EXPECT_TRUE(IsDir(wroot_ + L"\\p"));
    EXPECT_FALSE(Exists(wroot_ + L"\\p\\q"));
}

TEST_F(FolderTree, DeleteFolderTreeRemovesNestedFoldersAndEveryKindOfFile) {
    MakeTree(wroot_ + L"\\tree");
    // Asks for a nonzero result, not for 1, and leaves the proof of removal to the check on disk.
    EXPECT_NE(DeleteFolderTree(root_ + "\\tree"), 0);
    EXPECT_FALSE(Exists(wroot_ + L"\\tree"));

    MakeTree(wroot_ + L"\\中文树");
    EXPECT_NE(DeleteFolderTree(root_ + "\\中文树\\"), 0);
    EXPECT_FALSE(Exists(wroot_ + L"\\中文树"));

    MakeTree(wroot_ + L"\\wide");
    EXPECT_NE(DeleteFolderTreeWide(TextToUtf16(root_ + "\\wide", true)), 0);  // without its NUL unit
    EXPECT_FALSE(Exists(wroot_ + L"\\wide"));
}

TEST_F(FolderTree, DeleteFolderTreeRefusesWhatItCannotList) {
    MakeFile(wroot_ + L"\\file.txt");
    EXPECT_EQ(DeleteFolderTree(root_ + "\\file.txt"), 0);
    EXPECT_TRUE(Exists(wroot_ + L"\\file.txt"));
    EXPECT_EQ(DeleteFolderTree(root_ + "\\missing"), 0);
    EXPECT_EQ(DeleteFolderTree(""), 0);
    EXPECT_EQ(DeleteFolderTreeWide({}), 0);

    // From the root of the current drive: never listed, although it names this folder.
    MakeTree(wroot_ + L"\\kept");
    ASSERT_TRUE(SetCurrentDirectoryW(L"C:\\"));
    const std::string fromRoot = root_.substr(2) + "\\kept";
    ASSERT_EQ(fromRoot[0], '\\');
    EXPECT_EQ(DeleteFolderTree(fromRoot), 0);
    EXPECT_TRUE(Exists(wroot_ + L"\\kept\\plain.txt"));
}

TEST_F(FolderTree, DeleteFolderTreeLeavesAFileHeldOpenAndTheFoldersAboveIt) {
    MakeTree(wroot_ + L"\\tree");
    MakeFile(wroot_ + L"\\tree\\sub\\deeper\\held.txt");
    // Sharing is limited to reading, without FILE_SHARE_DELETE, so deleting this file fails for as
    // long as the handle is open.
    HANDLE held = CreateFileW((wroot_ + L"\\tree\\sub\\deeper\\held.txt").c_str(), GENERIC_READ, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(DeleteFolderTree(root_ + "\\tree"), 0);
    // Closed before the checks, which also lets teardown delete the file.
    CloseHandle(held);

    EXPECT_TRUE(Exists(wroot_ + L"\\tree\\sub\\deeper\\held.txt"));
    // Files beside the held one and in other branches are gone: one failure does not stop the
    // walk, it only makes the result 0.
    EXPECT_FALSE(Exists(wroot_ + L"\\tree\\sub\\deeper\\readonly.bin"));
    EXPECT_FALSE(Exists(wroot_ + L"\\tree\\sub\\hidden.bin"));
    EXPECT_FALSE(Exists(wroot_ + L"\\tree\\empty"));
    EXPECT_FALSE(Exists(wroot_ + L"\\tree\\中文"));
    EXPECT_FALSE(Exists(wroot_ + L"\\tree\\plain.txt"));
    EXPECT_FALSE(Exists(wroot_ + L"\\tree\\all.txt"));
}

TEST_F(FolderTree, EmptyDirectoryLeavesTheFolderInPlaceAndEmpty) {
    MakeTree(wroot_ + L"\\resource");
    EmptyDirectory(root_ + "\\resource");
    EXPECT_TRUE(IsEmptyDir(wroot_ + L"\\resource"));

    MakeTree(wroot_ + L"\\数据");
    EmptyDirectory(root_ + "\\数据\\");
    EXPECT_TRUE(IsEmptyDir(wroot_ + L"\\数据"));
}

TEST_F(FolderTree, EmptyDirectoryDoesNotCreateAMissingFolder) {
    EmptyDirectory(root_ + "\\missing");
    EXPECT_FALSE(Exists(wroot_ + L"\\missing"));
}

TEST_F(FolderTree, EmptyDirectoryRefusesPathsTheGuardRejects) {
    MakeTree(wroot_ + L"\\kept");
    ASSERT_TRUE(SetCurrentDirectoryW(wroot_.c_str()));
    // The current directory makes "kept" a valid name for the real tree, so only the path guard
    // can keep its files from being deleted.
    EmptyDirectory("kept");  // a letter first, but no ":\" nor ":/"
    // Serves two ends: the next path starts at the root of the current drive, and teardown needs
    // the test folder out of use.
    SetCurrentDirectoryW(L"C:\\");
    EmptyDirectory(root_.substr(2) + "\\kept");  // begins with a backslash
    EXPECT_TRUE(Exists(wroot_ + L"\\kept\\plain.txt"));
    EXPECT_TRUE(Exists(wroot_ + L"\\kept\\sub\\deeper\\readonly.bin"));
}

}  // namespace

namespace {

TEST_F(FolderTree, CreateFolderTreeWideCreatesNothingWithoutItsBuffer) {
    ByteSet path = TextToUtf16(root_ + "\\m\\n");
    // Zero padding leaves the path text as it was but raises its byte count to 64 MB, so a buffer
    // of that size is needed. The growth has to come before the address space is filled.
    path.resize(size_t{64} * 1024 * 1024, 0);
    // Reserve (without committing) every free stretch of the address space, so
    // that LocalAlloc cannot supply a prefix buffer of the path's size.
    std::vector<void*> reserved;
    // Space for the list is taken in advance, since growing it later would need memory that the
    // loop is using up. The capacity also limits the number of reservations.
    reserved.reserve(4096);
    // Goes from 1 GB down by halves to 64 KB, the granularity at which Windows hands out address
    // space, so large gaps are taken first and the remains after them.
    for (SIZE_T size = SIZE_T{1} << 30; size >= 64 * 1024; size /= 2) {
        while (reserved.size() < reserved.capacity()) {
            void* block = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS);
            if (!block) break;
            reserved.push_back(block);
        }
    }
    // Tries an allocation of the path's size plus one two-byte unit. If it succeeds, the shortage
    // was not reached and the routine is not called, as its outcome would prove nothing.
    HLOCAL probe = LocalAlloc(LPTR, path.size() + 2);
    if (!probe) CreateFolderTreeWide(path);
    if (probe) LocalFree(probe);
    // Everything is released before the assertions, which may need memory for their messages.
    // MEM_RELEASE requires a size of 0 and the address that VirtualAlloc returned.
    for (void* block : reserved) VirtualFree(block, 0, MEM_RELEASE);

    ASSERT_EQ(probe, nullptr) << "the address space had room after all";
    EXPECT_FALSE(Exists(wroot_ + L"\\m"));
}

}  // namespace
