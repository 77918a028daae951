// The zip unit against archives written by Python's zipfile at test time
// (make_zip_fixtures.py), extracted into folders below this executable.
#include "runtime/zip_unit.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "runtime/program.h"
#include "tests/installer/start_window_fixture.h"

namespace fs = std::filesystem;

namespace {

// Converts with two calls: the first has no buffer and only counts the wide characters, the second
// fills a string of that size. The byte length is passed, so no terminating zero is counted, and
// empty text gives an empty result. Code page 936 is named outright, so the result does not depend
// on the code page the test runs under.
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
    // The overload with an error code does not throw, and a folder that is not there simply counts
    // as nothing removed.
    fs::remove_all(fs::path(Wide(folder)), ec);
    return folder;
}

fs::path At(const TextValue& gbkPath) { return fs::path(Wide(gbkPath)); }

// A missing file gives an empty text instead of an exception, so the comparison in the test fails
// and shows it. Binary mode keeps "\r\n" as two bytes, which the size checks rely on.
std::string Contents(const TextValue& gbkPath) {
    std::ifstream in(At(gbkPath), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Lists direct children only. A folder that does not exist gives an empty set, just like an empty
// one, so a test that needs the difference must check for the folder itself.
std::set<std::wstring> Names(const TextValue& folder) {
    std::set<std::wstring> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(At(folder), ec)) names.insert(entry.path().filename().wstring());
    return names;
}

// What one extraction returned and every percentage it reported, in order of arrival.
struct Extraction {
    bool ok = false;
    std::vector<int32_t> reports;
};

Extraction Extract(const TextValue& archive, const TextValue& destination) {
    Extraction run;
    // The callback writes into the local run by reference, so the reports have to be made during
    // the call, not after it.
    run.ok = ExtractZipArchive(archive, destination, [&run](int32_t percent) { run.reports.push_back(percent); });
    return run;
}

// After entry i of 7 the report is i * 100 / 7 in whole numbers: 100 / 7 = 14, 200 / 7 = 28, up to
// 700 / 7 = 100. The second 100 is the closing report of the whole run.
const std::vector<int32_t> kSevenEntries = {14, 28, 42, 57, 71, 85, 100, 100};

// Resolves a name as Windows would for this process: "evil.txt" against the current folder,
// "C:evil.txt" against the current folder of drive C, "\evil.txt" against the root of the current
// drive.
TextValue FullPath(const TextValue& path) {
    char full[MAX_PATH] = {};
    GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
    return full;
}

// The archives that make_zip_fixtures.py writes with one climbing name each.
std::vector<TextValue> ClimbingFixtures() {
    std::vector<TextValue> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(At(TestFolder() + "zip-fixtures"), ec)) {
        std::string name = entry.path().filename().string();
        // rfind with position 0 can match only at the very start, so this is a prefix test.
        if (name.rfind("climb-", 0) == 0) names.push_back(name);
    }
    return names;
}

// Every file below a folder with its size and last write, to see that nothing changed.
std::map<std::wstring, std::pair<uintmax_t, fs::file_time_type>> Snapshot(const TextValue& folder) {
    std::map<std::wstring, std::pair<uintmax_t, fs::file_time_type>> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(At(folder), ec); it != fs::recursive_directory_iterator(); ++it) {
        // Folders are entered with size 0 and compared by time alone. As the path is the key, an
        // added or removed file makes two snapshots differ too.
        files[it->path().wstring()] = {it->is_regular_file() ? it->file_size() : 0, it->last_write_time()};
    }
    return files;
}

}  // namespace

TEST(ZipUnit, ExtractsEntriesNamedInCodePage936) {
    TextValue dest = CaseFolder("gbk") + "头像目标\\";
    Extraction run = Extract(Fixture("头像.zip"), dest);
    EXPECT_TRUE(run.ok);
    // Four entries give 25, 50, 75 and 100, then comes the closing 100.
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
    // Three entries: 100 / 3 = 33, 200 / 3 = 66, then 100 and the closing 100.
    EXPECT_EQ(run.reports, (std::vector<int32_t>{33, 66, 100, 100}));
    // The backslash is added here because the destination lacks it. Joined without one, the files
    // would land beside the folder under names that begin with 美化.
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
    // Each line is 26 characters plus "\r\n", so 8000 lines make 224000 bytes; any newline
    // translation on the way would change the size.
    EXPECT_EQ(text.size(), 8000u * 28u);
    EXPECT_EQ(text.substr(0, 28), "line 000000 of a long text\r\n");
    EXPECT_EQ(Contents(dest + "stored.txt"), "stored as is");
    EXPECT_TRUE(fs::is_directory(At(dest + "emptydir")));
    // Names is also empty for a missing folder, so this proves something only together with the
    // check above.
    EXPECT_TRUE(Names(dest + "emptydir").empty());
}

// Every spelling of a name that would land outside refuses the whole archive:
// neither the entry before it nor the destination itself is written.
TEST(ZipUnit, NameThatWouldLandOutsideFailsTheUnpackingBeforeAnythingIsWritten) {
    std::vector<TextValue> archives = ClimbingFixtures();
    // Pins the number of fixtures: with an empty or incomplete fixture folder the loop below would
    // pass without having tested every spelling.
    ASSERT_EQ(archives.size(), 17u);
    std::vector<fs::path> outside;
    for (const char* spelling : {"C:evil.txt", "C:\\evil.txt", "C:\\evil", "\\evil.txt", "\\evil", "evil.txt"}) {
        // Resolved to full paths once, before any archive is unpacked, so that each run is checked
        // against the same places.
        outside.push_back(At(FullPath(spelling)));
    }
    for (const TextValue& archive : archives) {
        SCOPED_TRACE(archive);
        TextValue parent = CaseFolder("climb");
        // The parent is created but the destination is not. An empty parent afterwards therefore
        // shows both that the destination was not made and that nothing climbed one level up.
        fs::create_directories(At(parent));
        TextValue dest = parent + "dest\\";
        Extraction run = Extract(Fixture(archive), dest);
        EXPECT_FALSE(run.ok);
        // No report at all means that the refusal came before the first entry was handled.
        EXPECT_TRUE(run.reports.empty());
        EXPECT_TRUE(Names(parent).empty());
        for (const fs::path& place : outside) EXPECT_FALSE(fs::exists(place)) << place.string();
    }
    // Dots that stay inside are no reason to refuse.
    TextValue dest = CaseFolder("dots");
    EXPECT_TRUE(Extract(Fixture("dots-inside.zip"), dest).ok);
    EXPECT_EQ(Names(dest), (std::set<std::wstring>{L"kept.txt", L"dot.txt", L"a"}));
    EXPECT_EQ(Contents(dest + "a\\c.txt"), "c");
}

TEST(ZipUnit, FileThatCannotBeWrittenFailsTheUnpackingAndTheOthersAreStillWritten) {
    TextValue dest = CaseFolder("unwritable");
    fs::create_directories(At(dest + "top.txt"));  // a folder where the archive has a file
    Extraction run = Extract(Fixture("nested.zip"), dest);
    EXPECT_FALSE(run.ok);
    // A failed write spoils only the result: all seven entries are still reported, and the closing
    // 100 comes as well. Damaged archive data, tested next, ends the run instead.
    EXPECT_EQ(run.reports, kSevenEntries);
    EXPECT_TRUE(fs::is_directory(At(dest + "top.txt")));
    EXPECT_EQ(Contents(dest + "dir1\\file1.txt"), "one");
    EXPECT_EQ(Contents(dest + "stored.txt"), "stored as is");
}

TEST(ZipUnit, DamagedEntryEndsTheExtractionAndKeepsWhatCameBefore) {
    struct Case {
        const char* archive;
        const char* before;
        const char* damaged;
        const char* after;
    };
    // The first of three entries is reported as 33 and nothing follows, not even the closing 100.
    // The damaged entry must leave no partial file behind.
    for (const Case& c :
         {Case{"damaged.zip", "first.txt", "second.txt", "third.txt"},
          Case{"crc.zip", "good.txt", "bad.txt", "after.txt"}, Case{"short.zip", "good.txt", "bad.txt", "after.txt"}}) {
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

TEST(ZipUnit, EntryWithADamagedHeaderLeavesTheFileOfItsNameAsItWas) {
    TextValue dest = CaseFolder("header");
    fs::create_directories(At(dest));
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the extraction starts.
    std::ofstream(At(dest + "second.txt"), std::ios::binary) << "earlier";
    Extraction run = Extract(Fixture("header.zip"), dest);
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(Contents(dest + "first.txt"), "first");
    // With a damaged header the existing file must not even be opened for writing, since that
    // would already have emptied it.
    EXPECT_EQ(Contents(dest + "second.txt"), "earlier");
    EXPECT_FALSE(fs::exists(At(dest + "third.txt")));
    EXPECT_FALSE(VerifyZipArchive(Fixture("header.zip")));
}

TEST(ZipUnit, ArchiveThatCannotBeOpenedFailsWithoutWriting) {
    for (const char* archive : {"missing.zip", "truncated.zip", "garbage.zip"}) {
        SCOPED_TRACE(archive);
        TextValue dest = CaseFolder(TextValue("unreadable-") + archive);
        Extraction run = Extract(Fixture(archive), dest);
        EXPECT_FALSE(run.ok);
        EXPECT_TRUE(run.reports.empty());
        // Not even the destination folder may appear when the archive cannot be opened.
        EXPECT_FALSE(fs::exists(At(dest)));
    }
}

TEST(ZipUnit, EmptyArchiveReportsOnlyTheEnd) {
    Extraction run = Extract(Fixture("empty.zip"), CaseFolder("empty"));
    EXPECT_TRUE(run.ok);
    // There is no entry to report, so the closing 100 stands alone.
    EXPECT_EQ(run.reports, (std::vector<int32_t>{100}));
}

TEST(ZipUnit, OverwritesFilesOfTheSameNameAndKeepsOthers) {
    TextValue dest = CaseFolder("overwrite");
    fs::create_directories(At(dest));
    // The old text has 24 bytes and the new one 3, so a write that did not cut the file first
    // would leave a tail of the old text.
    std::ofstream(At(dest + "same.txt"), std::ios::binary) << "an older and longer text";
    std::ofstream(At(dest + "other.txt"), std::ios::binary) << "stays";
    Extraction run = Extract(Fixture("overwrite.zip"), dest);
    EXPECT_TRUE(run.ok);
    EXPECT_EQ(Contents(dest + "same.txt"), "new");
    EXPECT_EQ(Contents(dest + "other.txt"), "stays");
}

TEST(ZipUnit, VerifyReadsEveryEntryThroughAndWritesNothing) {
    struct Case {
        TextValue archive;
        bool whole;
    };
    std::vector<Case> cases = {{"头像.zip", true},     {"美化.zip", true},        {"nested.zip", true},
                               {"empty.zip", true},    {"dots-inside.zip", true}, {"damaged.zip", false},
                               {"crc.zip", false},     {"short.zip", false},      {"truncated.zip", false},
                               {"missing.zip", false}, {"garbage.zip", false}};
    // Verification has to refuse the climbing names too, although it would not write them
    // anywhere.
    for (const TextValue& climbing : ClimbingFixtures()) cases.push_back({climbing, false});
    const TextValue fixtures = TestFolder() + "zip-fixtures\\";
    const auto before = Snapshot(fixtures);
    // Two empty snapshots would compare equal and prove nothing.
    ASSERT_FALSE(before.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        EXPECT_EQ(VerifyZipArchive(Fixture(c.archive)), c.whole);
    }
    EXPECT_EQ(Snapshot(fixtures), before);
    // Entry names that would show up beside this executable if verification unpacked into its
    // folder.
    for (const char* entry : {"before.txt", "after.txt", "top.txt", "evil.txt", "kept.txt"}) {
        EXPECT_FALSE(fs::exists(At(TestFolder() + entry))) << entry;
    }
}

// Through the window description's binding of UnzipProgress on ZIP压缩1.
namespace {
// Global because the handler below is a lambda without captures and has nowhere else to put its
// reports.
std::vector<int32_t> g_unitReports;
}  // namespace

TEST(ZipUnit, UnitRaisesUnzipProgressToItsBoundHandler) {
    // The handler table is handed over before the window is loaded, so that the name
    // OnUnzipProgress can be resolved when the description is bound.
    InitRuntime(StartWindowHandlers([](int32_t percent) { g_unitReports.push_back(percent); }));
    LoadStartWindow();
    ASSERT_NE(GetWindowHandle(), nullptr);

    TextValue dest = CaseFolder("unit");
    EXPECT_TRUE(UnzipToFolder("ZIP压缩1", Fixture("nested.zip"), dest));
    EXPECT_EQ(g_unitReports, kSevenEntries);

    // The reports of the first run would otherwise still be there and break the check for an empty
    // list.
    g_unitReports.clear();
    EXPECT_FALSE(UnzipToFolder("ZIP压缩1", Fixture("missing.zip"), dest));
    EXPECT_TRUE(g_unitReports.empty());
}
