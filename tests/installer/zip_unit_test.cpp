// The zip unit against archives written by Python's zipfile at test time
// (make_zip_fixtures.py), extracted into folders below this executable.
#include "runtime/zip_unit.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "runtime/program.h"
#include "tests/installer/start_window_fixture.h"

namespace fs = std::filesystem;

namespace {

std::wstring Wide(const std::string& gbk) {
    int n = MultiByteToWideChar(936, 0, gbk.data(), static_cast<int>(gbk.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(936, 0, gbk.data(), static_cast<int>(gbk.size()), wide.data(), n);
    return wide;
}

TextValue Fixture(const TextValue& name) { return TestFolder() + "zip-fixtures\\" + name; }

// A fresh, empty case folder (not created); returns its path ending in a backslash.
// Runs under different code pages may run at once: each has its own folders.
TextValue CaseFolder(const TextValue& name) {
    TextValue folder = TestFolder() + "zip-out-" + std::to_string(GetACP()) + "\\" + name + "\\";
    std::error_code ec;
    fs::remove_all(fs::path(Wide(folder)), ec);
    return folder;
}

fs::path At(const TextValue& gbkPath) { return fs::path(Wide(gbkPath)); }

std::string Contents(const TextValue& gbkPath) {
    std::ifstream in(At(gbkPath), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::set<std::wstring> Names(const TextValue& folder) {
    std::set<std::wstring> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(At(folder), ec)) names.insert(entry.path().filename().wstring());
    return names;
}

struct Extraction {
    bool ok = false;
    std::vector<int32_t> reports;
};

Extraction Extract(const TextValue& archive, const TextValue& destination) {
    Extraction run;
    run.ok = ExtractZipArchive(archive, destination, [&run](int32_t percent) { run.reports.push_back(percent); });
    return run;
}

const std::vector<int32_t> kSevenEntries = {14, 28, 42, 57, 71, 85, 100, 100};

}  // namespace

TEST(ZipUnit, ExtractsEntriesNamedInCodePage936) {
    TextValue dest = CaseFolder("gbk") + "头像目标\\";
    Extraction run = Extract(Fixture("头像.zip"), dest);
    EXPECT_TRUE(run.ok);
    EXPECT_EQ(run.reports, (std::vector<int32_t>{25, 50, 75, 100, 100}));
    EXPECT_EQ(Contents(dest + "头像\\默认.png"), "gbk-avatar");
    EXPECT_EQ(Contents(dest + "小图标.png"), "small icon");
    EXPECT_EQ(Contents(dest + "readme.txt"), "plain ascii name");
    EXPECT_EQ(Names(dest), (std::set<std::wstring>{L"头像", L"小图标.png", L"readme.txt"}));
}

TEST(ZipUnit, ExtractsEntriesNamedInUtf8) {
    // Also without the trailing backslash on the destination.
    TextValue dest = CaseFolder("utf8") + "美化";
    Extraction run = Extract(Fixture("美化.zip"), dest);
    EXPECT_TRUE(run.ok);
    EXPECT_EQ(run.reports, (std::vector<int32_t>{33, 66, 100, 100}));
    EXPECT_EQ(Contents(dest + "\\皮肤\\按钮.png"), "utf8-button");
    EXPECT_EQ(Contents(dest + "\\背景.png"), "background");
    EXPECT_EQ(Contents(dest + "\\a\\b\\c\\深.txt"), "deep");
}

TEST(ZipUnit, CreatesNestedFoldersAndReportsEveryEntry) {
    TextValue dest = CaseFolder("nested");
    Extraction run = Extract(Fixture("nested.zip"), dest);
    EXPECT_TRUE(run.ok);
    EXPECT_EQ(run.reports, kSevenEntries);
    EXPECT_EQ(Contents(dest + "top.txt"), "top");
    EXPECT_EQ(Contents(dest + "dir1\\file1.txt"), "one");
    EXPECT_EQ(fs::file_size(At(dest + "dir1\\dir2\\file2.bin")), 300u * 1024u);
    std::string text = Contents(dest + "implicit\\deeper\\file3.txt");
    EXPECT_EQ(text.size(), 8000u * 28u);
    EXPECT_EQ(text.substr(0, 28), "line 000000 of a long text\r\n");
    EXPECT_EQ(Contents(dest + "stored.txt"), "stored as is");
    EXPECT_TRUE(fs::is_directory(At(dest + "emptydir")));
    EXPECT_TRUE(Names(dest + "emptydir").empty());
}

TEST(ZipUnit, SkipsEveryEntryThatWouldLeaveTheDestination) {
    TextValue parent = CaseFolder("traversal");
    TextValue dest = parent + "dest\\";
    Extraction run = Extract(Fixture("traversal.zip"), dest);
    EXPECT_TRUE(run.ok);
    ASSERT_EQ(run.reports.size(), 12u);  // skipped entries count as handled
    EXPECT_EQ(run.reports.back(), 100);
    EXPECT_EQ(Contents(dest + "kept.txt"), "kept");
    EXPECT_EQ(Contents(dest + "safe.txt"), "safe");
    EXPECT_EQ(Names(parent), (std::set<std::wstring>{L"dest"}));
    for (const char* outside : {"C:\\drive-evil.txt", "C:\\drive-evil2.txt", "Z:\\abs-evil.txt", "C:\\abs-evil.txt"}) {
        EXPECT_FALSE(fs::exists(At(outside))) << outside;
    }
    // Nothing else, whatever the platform makes of ".. " as a name.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(At(dest), ec); it != fs::recursive_directory_iterator(); ++it) {
        std::wstring name = it->path().filename().wstring();
        EXPECT_TRUE(name == L"kept.txt" || name == L"safe.txt") << it->path().string();
    }
}

TEST(ZipUnit, DamagedEntryEndsTheExtractionAndKeepsWhatCameBefore) {
    struct Case {
        const char* archive;
        const char* before;
        const char* damaged;
        const char* after;
    };
    for (const Case& c : {Case{"damaged.zip", "first.txt", "second.txt", "third.txt"},
                          Case{"crc.zip", "good.txt", "bad.txt", "after.txt"}}) {
        SCOPED_TRACE(c.archive);
        TextValue dest = CaseFolder(TextValue("damaged-") + c.archive);
        Extraction run = Extract(Fixture(c.archive), dest);
        EXPECT_FALSE(run.ok);
        EXPECT_EQ(run.reports, (std::vector<int32_t>{33}));
        EXPECT_TRUE(fs::exists(At(dest + c.before)));
        EXPECT_FALSE(fs::exists(At(dest + c.damaged)));
        EXPECT_FALSE(fs::exists(At(dest + c.after)));
    }
}

TEST(ZipUnit, ArchiveThatCannotBeOpenedFailsWithoutWriting) {
    for (const char* archive : {"missing.zip", "truncated.zip", "garbage.zip"}) {
        SCOPED_TRACE(archive);
        TextValue dest = CaseFolder(TextValue("unreadable-") + archive);
        Extraction run = Extract(Fixture(archive), dest);
        EXPECT_FALSE(run.ok);
        EXPECT_TRUE(run.reports.empty());
        EXPECT_FALSE(fs::exists(At(dest)));
    }
}

TEST(ZipUnit, EmptyArchiveReportsOnlyTheEnd) {
    Extraction run = Extract(Fixture("empty.zip"), CaseFolder("empty"));
    EXPECT_TRUE(run.ok);
    EXPECT_EQ(run.reports, (std::vector<int32_t>{100}));
}

TEST(ZipUnit, OverwritesFilesOfTheSameNameAndKeepsOthers) {
    TextValue dest = CaseFolder("overwrite");
    fs::create_directories(At(dest));
    std::ofstream(At(dest + "same.txt"), std::ios::binary) << "an older and longer text";
    std::ofstream(At(dest + "other.txt"), std::ios::binary) << "stays";
    Extraction run = Extract(Fixture("overwrite.zip"), dest);
    EXPECT_TRUE(run.ok);
    EXPECT_EQ(Contents(dest + "same.txt"), "new");
    EXPECT_EQ(Contents(dest + "other.txt"), "stays");
}

// Through the window description's binding of UnzipProgress on ZIP压缩1.
namespace {
std::vector<int32_t> g_unitReports;
}  // namespace

TEST(ZipUnit, UnitRaisesUnzipProgressToItsBoundHandler) {
    InitRuntime(StartWindowHandlers([](int32_t percent) { g_unitReports.push_back(percent); }));
    LoadStartWindow();
    ASSERT_NE(GetWindowHandle(), nullptr);

    TextValue dest = CaseFolder("unit");
    EXPECT_TRUE(UnzipToFolder("ZIP压缩1", Fixture("nested.zip"), dest));
    EXPECT_EQ(g_unitReports, kSevenEntries);

    g_unitReports.clear();
    EXPECT_FALSE(UnzipToFolder("ZIP压缩1", Fixture("missing.zip"), dest));
    EXPECT_TRUE(g_unitReports.empty());
}
