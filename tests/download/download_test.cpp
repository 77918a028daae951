// The downloader against the real test download server over WinINet.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <new>
#include <regex>
#include <string>
#include <vector>

#include "download/http_downloader.h"
#include "runtime/program.h"
#include "tests/server/test_server_client.h"

namespace {

using nlohmann::json;
using test_server::Pattern;
using test_server::Url;

// One call of the progress routine, with its texts copied so that they can be examined after the
// download. The null flags are kept apart because Text turns a null pointer into an empty string.
struct ProgressCall {
    bool totalNull, receivedNull, fetchedNull;
    std::string total, received, fetched;
    int32_t elapsed;
};

// The progress routine receives no pointer to the test, so it reports through globals. SetUp
// clears them, and tests that loop over cases clear the list again for each case.
std::vector<ProgressCall> g_calls;
HttpDownloader* g_stopOn = nullptr;  // Stop is called on it from the first progress call

std::string Text(const char* p) { return p ? std::string(p) : std::string(); }

int32_t WINAPI RecordProgress(const char* total, const char* received, int32_t elapsed, const char* fetched) {
    g_calls.push_back({total == nullptr, received == nullptr, fetched == nullptr, Text(total), Text(received),
                       Text(fetched), elapsed});
    // Stop comes after the recording, so the call that stops the download is counted too.
    if (g_stopOn) g_stopOn->Stop();
    return 0;
}

ByteSet ReadFile(const std::string& path) {
    // A file that cannot be opened reads as empty, just like an empty file. Tests that must tell
    // the two apart look at Files or Exists.
    std::ifstream in(path, std::ios::binary);
    return ByteSet(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const ByteSet& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

ByteSet Slice(const ByteSet& bytes, size_t from, size_t to = SIZE_MAX) {
    // The range is half open and its end is clamped to the size: of 5000 bytes, Slice(body, 700)
    // gives the last 4300. The start is not clamped and must not exceed the size.
    to = std::min(to, bytes.size());
    return ByteSet(bytes.begin() + static_cast<ptrdiff_t>(from), bytes.begin() + static_cast<ptrdiff_t>(to));
}

// Objects end through Destroy and FreeMemory, as the installer's do.
struct DownloaderOwner {
    // Built by placement new in memory from AllocMemory, so a plain delete would not match it.
    HttpDownloader* object = new (AllocMemory(sizeof(HttpDownloader))) HttpDownloader();
    ~DownloaderOwner() {
        // Destroy needs the object's memory, so it runs before FreeMemory.
        object->Destroy();
        FreeMemory(object);
    }
    HttpDownloader* operator->() const { return object; }
};

// Content of a file that was there before the download. Finding these bytes unchanged afterwards
// shows that a failed attempt did not touch the local path.
const ByteSet kEarlier = {'E', 'A', 'R', 'L', 'I', 'E', 'R'};

// Gives each test a reset server, empty recordings, its own downloader and its own folder under
// the temporary path. The process id and the test's name in the folder name keep parallel runs
// apart. The folder being private is what lets tests compare Files with an exact list.
class DownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running, so a missing server shows up as
        // this one message and not as a series of download errors.
        ASSERT_TRUE(test_server::Reset()) << "the test server does not answer";
        g_calls.clear();
        g_stopOn = nullptr;
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        // GetTempPathA returns a path ending in a backslash, so the name follows directly.
        folder_ = std::string(temp) + "download-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : folder_) {
            // A slash in a test name would be read as a folder separator.
            if (c == '/') c = '_';
        }
        CreateDirectoryA(folder_.c_str(), nullptr);
        // Added only after the folder is created; from here on a file path is folder_ plus the
        // name.
        folder_ += "\\";
    }
    void TearDown() override {
        WIN32_FIND_DATAA found;
        HANDLE find = FindFirstFileA((folder_ + "*").c_str(), &found);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                // The search also yields "." and "..", on which DeleteFileA simply fails.
                // Subfolders are not deleted either, so a test that creates one has to remove it
                // before RemoveDirectoryA can succeed.
                DeleteFileA((folder_ + found.cFileName).c_str());
            } while (FindNextFileA(find, &found));
            FindClose(find);
        }
        RemoveDirectoryA(folder_.c_str());
    }

    std::string Path(const std::string& name) const { return folder_ + name; }

    // Names of the files in the test's folder.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        WIN32_FIND_DATAA found;
        HANDLE find = FindFirstFileA((folder_ + "*").c_str(), &found);
        if (find == INVALID_HANDLE_VALUE) return names;
        do {
            // Skipping directories leaves out "." and ".." as well as real subfolders.
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
        } while (FindNextFileA(find, &found));
        FindClose(find);
        return names;
    }

    // The requests the server saw for one path, in order.
    static std::vector<json> RequestsFor(const std::string& path) {
        std::vector<json> requests;
        for (const auto& entry : test_server::Log()) {
            // Other paths are filtered out, so the index in the result counts requests for this
            // path alone: in the tests below, 0 is the download and 1 the length probe.
            if (entry["path"] == path) requests.push_back(entry);
        }
        return requests;
    }

    // One object serves the whole test, so its running flag carries over from one loop case to the
    // next.
    DownloaderOwner downloader_;
    std::string folder_;
};

// The class on its own -------------------------------------------------------

TEST(HttpDownloaderClass, NewObjectIsIdleAndStopKeepsItIdle) {
    DownloaderOwner d;
    EXPECT_EQ(d->running, 0);
    d->Stop();
    EXPECT_EQ(d->running, 0);
}

TEST(HttpDownloaderClass, CloneCopiesRunningAndTheTwoAreIndependent) {
    for (int32_t running : {0, 1}) {
        DownloaderOwner d;
        d->running = running;
        HttpDownloader* copy = d->Clone();
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, d.object);
        EXPECT_EQ(copy->running, running);
        copy->Stop();
        EXPECT_EQ(d->running, running) << "Stop on the clone reached the original";
        // The two flags are given opposite values and then changed in turn. If they shared
        // storage, the later write of 1 to the copy would show up in the original, which must
        // still be 0 after its Stop.
        d->running = 1;
        copy->running = 0;
        d->Stop();
        copy->running = 1;
        EXPECT_EQ(d->running, 0);
        EXPECT_EQ(copy->running, 1);
        // The clone is ended the same way as the original, by Destroy and then FreeMemory.
        copy->Destroy();
        FreeMemory(copy);
    }
}

TEST(HttpDownloaderClass, ResultMessages) {
    const std::pair<DownloadResult, const char*> table[] = {
        {Succeeded, "下载成功"},
        {Paused, "下载已暂停"},
        {ConnectionFailed, "网络连接错误"},
        {UrlFailed, "不能打开该URL"},
        {LocalFileFailed, "不能打开本地文件"},
        {ReadFailed, "读文件出错"},
    };
    for (const auto& [result, message] : table) EXPECT_EQ(DownloadResultMessage(result), message) << result;
}

TEST(DownloadElapsed, ZeroBecomesTenAndTheDifferenceWrapsAround) {
    struct Case {
        int32_t start, now, elapsed;
    };
    // The difference is taken modulo 2^32: from -16 to 5 is 21, and from INT32_MAX to INT32_MIN is
    // 1. Equal ticks are expected to give 10, while a true difference of 1 stays 1.
    const Case cases[] = {
        {5000, 5000, 10},          {5000, 5001, 1}, {5000, 5010, 10}, {5000, 6234, 1234},         {-16, 5, 21},
        {INT32_MAX, INT32_MIN, 1}, {-1, 0, 1},      {0, 0, 10},       {INT32_MIN, INT32_MIN, 10},
    };
    for (const Case& c : cases) EXPECT_EQ(DownloadElapsedMs(c.start, c.now), c.elapsed) << c.start << " " << c.now;
}

// Bodies ---------------------------------------------------------------------

struct BodyCase {
    // Printed by SCOPED_TRACE, so that a failure inside the loop names its case.
    const char* name;
    // Settings for the test server, completed with a seed before they are sent.
    json route;
    size_t size;
    bool totalKnown;  // the server sends a Content-Length
};

TEST_F(DownloadTest, BodiesArriveWholeWithOneProgressCallPerChunk) {
    // The sizes surround the chunk limit of 10240 bytes: nothing, one byte, exactly one chunk, one
    // byte more, and many chunks. The others vary how the body is delivered and whether its length
    // is announced.
    const BodyCase cases[] = {
        {"empty", {{"body_size", 0}}, 0, true},
        {"one byte", {{"body_size", 1}}, 1, true},
        {"exactly one read", {{"body_size", 10240}}, 10240, true},
        {"one read and a byte", {{"body_size", 10241}, {"seed", 2}}, 10241, true},
        {"many reads", {{"body_size", 300000}, {"seed", 3}}, 300000, true},
        {"no Content-Length", {{"body_size", 50000}, {"content_length", false}}, 50000, false},
        {"chunked", {{"body_size", 50000}, {"chunked", true}, {"chunk_size", 3000}}, 50000, false},
        {"short piece then a full one",
         {{"body_size", 100 + 10240}, {"pieces", {{100, 0}, {10240, 400}}}},
         100 + 10240,
         true},
        {"trickle", {{"body_size", 4000}, {"pieces", {{1000, 0}, {1000, 100}, {1000, 100}}}}, 4000, true},
    };
    int index = 0;
    for (const BodyCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = "/body/" + std::to_string(index);
        json route = c.route;
        // A case without its own seed uses its index. The value is written back into the route, so
        // the server and the Pattern call below produce the same bytes.
        route["seed"] = route.value("seed", index);
        ASSERT_TRUE(test_server::SetRoute(path, route));
        ByteSet expected = Pattern(c.size, route["seed"].get<int>());
        // The index is raised only here, after the path and the seed have used it, so all three
        // share one number.
        std::string local = Path("body" + std::to_string(index++) + ".bin");
        WriteFile(local, ByteSet(c.size + 5000, 'x'));  // an earlier, longer file is replaced
        g_calls.clear();
        // Filled beforehand to show that the message is replaced, not appended to.
        TextValue message = "earlier text";
        EXPECT_EQ(downloader_->Download(Url(path), local, RecordProgress, std::nullopt, &message), Succeeded);
        EXPECT_EQ(message, "下载成功");
        EXPECT_EQ(ReadFile(local), expected);
        // A completed download leaves the flag at 1; only Stop is expected to clear it.
        EXPECT_EQ(downloader_->running, 1);

        // Each call reports one non-empty chunk of at most 10240 bytes.
        int64_t previous = 0;
        for (const ProgressCall& call : g_calls) {
            EXPECT_FALSE(call.totalNull || call.receivedNull || call.fetchedNull);
            // Without a Content-Length the total is reported as "0", although the body is not
            // empty.
            EXPECT_EQ(call.total, c.totalKnown ? std::to_string(c.size) : "0");
            int64_t received = std::stoll(call.received);
            // Strictly greater, so a read that brings nothing must not be reported. The next line
            // limits each step to one chunk.
            EXPECT_GT(received, previous);
            EXPECT_LE(received - previous, 10240);
            // The two counts differ only when resuming, where received includes the offset.
            EXPECT_EQ(call.fetched, call.received);
            EXPECT_GE(call.elapsed, 1);
            previous = received;
        }
        // The last cumulative count must equal the body's size, so no chunk went unreported. For
        // the empty body both sides are 0.
        EXPECT_EQ(previous, static_cast<int64_t>(c.size));
        if (c.size == 0) {
            EXPECT_TRUE(g_calls.empty());
        }
        // A body of exactly one chunk must not cause a second call for the read that finds the
        // end.
        if (c.size == 10240) {
            ASSERT_EQ(g_calls.size(), 1u);
            EXPECT_EQ(g_calls[0].received, "10240");
        }
    }
    // Each case leaves one file under its own name, so any extra file would be a temporary one.
    EXPECT_EQ(Files().size(), std::size(cases)) << "a temporary file was left behind";
}

TEST_F(DownloadTest, ShortAndFullChunksAreEachWrittenWithTheirOwnLength) {
    // Pieces of 100 bytes and of 10240 bytes with pauses between them. Wine's
    // InternetReadFile waits until the buffer is full or the body ends, so
    // here the short chunk is the last one; what counts is that every chunk
    // is written with its own length and reported once.
    const size_t size = 100 + 10240 + 10240 + 100;
    // The pieces listed cover 100 + 10240 + 10240 = 20580 of the 20680 bytes; the last 100 are not
    // listed.
    ASSERT_TRUE(test_server::SetRoute(
        "/pieces", {{"body_size", size}, {"seed", 9}, {"pieces", {{100, 0}, {10240, 300}, {10240, 300}}}}));
    std::string local = Path("pieces.bin");
    ASSERT_EQ(downloader_->Download(Url("/pieces"), local, RecordProgress), Succeeded);
    EXPECT_EQ(ReadFile(local), Pattern(size, 9));
    std::vector<int64_t> chunks;
    int64_t previous = 0;
    for (const ProgressCall& call : g_calls) {
        // The reported count is cumulative, so a chunk is the difference between neighbours:
        // 10240, 20480, 20680 gives chunks of 10240, 10240 and 200.
        chunks.push_back(std::stoll(call.received) - previous);
        previous = std::stoll(call.received);
    }
    // With at most 10240 bytes to a chunk, 20680 bytes need three.
    ASSERT_GE(chunks.size(), 3u);
    EXPECT_EQ(previous, static_cast<int64_t>(size));
    EXPECT_NE(std::count(chunks.begin(), chunks.end(), 10240), 0) << "no full chunk";
    EXPECT_NE(std::count_if(chunks.begin(), chunks.end(), [](int64_t n) { return n < 10240; }), 0) << "no short chunk";
}

TEST_F(DownloadTest, WithoutProgressRoutine) {
    ASSERT_TRUE(test_server::SetRoute("/quiet", {{"body_size", 30000}}));
    std::string local = Path("quiet.bin");
    EXPECT_EQ(downloader_->Download(Url("/quiet"), local), Succeeded);
    // Neither the route nor this call names a seed, so both sides use their default.
    EXPECT_EQ(ReadFile(local), Pattern(30000));
}

// Requests -------------------------------------------------------------------

TEST_F(DownloadTest, TwoRequestsPerFileWithTheirUserAgents) {
    ASSERT_TRUE(test_server::SetRoute("/agents", {{"body_size", 20000}}));
    // Read on both sides of the download, so that the tick count in the user agent can be checked
    // against a range instead of an exact value.
    int32_t before = TickCount();
    ASSERT_EQ(downloader_->Download(Url("/agents"), Path("a.bin"), RecordProgress), Succeeded);
    int32_t after = TickCount();
    auto requests = RequestsFor("/agents");
    ASSERT_EQ(requests.size(), 2u);

    // The download itself: "Agent" and the tick count, no cache.
    std::string agent = test_server::Header(requests[0], "User-Agent");
    std::smatch digits;
    // The minus sign is allowed because the tick count is written as a signed number.
    ASSERT_TRUE(std::regex_match(agent, digits, std::regex("Agent(-?[0-9]+)"))) << agent;
    auto tick = static_cast<int32_t>(std::stoll(digits[1]));
    // Measured as unsigned distances from the first reading, so the check holds across a wrap:
    // with before -5, tick 3 and after 10 it compares 8 with 15.
    auto sinceBefore = static_cast<uint32_t>(tick) - static_cast<uint32_t>(before);
    EXPECT_LE(sinceBefore, static_cast<uint32_t>(after) - static_cast<uint32_t>(before));
    EXPECT_EQ(test_server::Header(requests[0], "Pragma"), "no-cache");
    // Header gives "<absent>" for a header that was not sent, which keeps it apart from one sent
    // empty.
    EXPECT_EQ(test_server::Header(requests[0], "Range"), "<absent>");
    EXPECT_EQ(requests[0]["method"], "GET");

    // The length probe: the empty user agent.
    std::string probeAgent = test_server::Header(requests[1], "User-Agent");
    // Both forms are accepted, since an empty agent may travel as an empty header or as none.
    EXPECT_TRUE(probeAgent == "" || probeAgent == "<absent>") << probeAgent;
    EXPECT_EQ(test_server::Header(requests[1], "Range"), "<absent>");
    EXPECT_EQ(requests[1]["method"], "GET");
}

TEST_F(DownloadTest, ResumeZeroIsAPlainDownload) {
    ASSERT_TRUE(test_server::SetRoute("/zero", {{"body_size", 3000}, {"range", true}}));
    std::string local = Path("zero.bin");
    // Longer than the body and of other bytes, so appending or a leftover tail would show in the
    // comparison. An offset of 0 that is given must act like one left out.
    WriteFile(local, ByteSet(5000, 'x'));
    ASSERT_EQ(downloader_->Download(Url("/zero"), local, RecordProgress, int64_t{0}), Succeeded);
    EXPECT_EQ(ReadFile(local), Pattern(3000));
    EXPECT_EQ(test_server::Header(RequestsFor("/zero").at(0), "Range"), "<absent>");
    ASSERT_FALSE(g_calls.empty());
    EXPECT_EQ(g_calls.back().received, "3000");
}

// Resuming -------------------------------------------------------------------

TEST_F(DownloadTest, ResumeAppendsTheRestToTheExistingFile) {
    const ByteSet body = Pattern(25000, 4);
    ASSERT_TRUE(test_server::SetRoute("/resume", {{"body_size", 25000}, {"seed", 4}, {"range", true}}));
    std::string local = Path("resume.bin");
    // The first 700 bytes are already there, so the server has 24300 left to send and the joined
    // file must equal the whole body.
    WriteFile(local, Slice(body, 0, 700));
    TextValue message;
    ASSERT_EQ(downloader_->Download(Url("/resume"), local, RecordProgress, int64_t{700}, &message), Succeeded);
    EXPECT_EQ(message, "下载成功");
    EXPECT_EQ(ReadFile(local), body);

    auto requests = RequestsFor("/resume");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(test_server::Header(requests[0], "Range"), "bytes=700-");
    EXPECT_EQ(test_server::Header(requests[1], "Range"), "<absent>");

    ASSERT_FALSE(g_calls.empty());
    int64_t n = std::stoll(g_calls[0].fetched);
    EXPECT_GT(n, 0);
    // The size of the first chunk is not fixed, so it is read from the call, and received must be
    // that plus the offset of 700.
    EXPECT_EQ(g_calls[0].received, std::to_string(700 + n));
    EXPECT_EQ(g_calls[0].total, "25000");  // the probe asks for the whole file
    EXPECT_EQ(g_calls.back().received, "25000");
    // 25000 - 700: only bytes from this request count as fetched, while received covers the whole
    // file.
    EXPECT_EQ(g_calls.back().fetched, "24300");
}

TEST_F(DownloadTest, ResumeWithoutAFileCreatesItAndCountsFromTheOffset) {
    const ByteSet body = Pattern(5000, 5);
    ASSERT_TRUE(test_server::SetRoute("/resume-new", {{"body_size", 5000}, {"seed", 5}, {"range", true}}));
    std::string local = Path("new.bin");
    ASSERT_EQ(downloader_->Download(Url("/resume-new"), local, RecordProgress, int64_t{700}), Succeeded);
    // The offset is trusted without a file to back it: the new file holds only the 4300 bytes from
    // offset 700 on, yet received ends at 5000.
    EXPECT_EQ(ReadFile(local), Slice(body, 700));
    ASSERT_FALSE(g_calls.empty());
    EXPECT_EQ(g_calls.back().received, "5000");
    EXPECT_EQ(g_calls.back().fetched, "4300");
}

TEST_F(DownloadTest, ResumeAnsweredWithTheWholeFileWritesItOnceFromTheStart) {
    const ByteSet body = Pattern(25000, 6);
    // This server ignores the Range header and sends all 25000 bytes. Appending them to the 700
    // already there would make 25700, so the file has to be written anew.
    ASSERT_TRUE(test_server::SetRoute("/no-range", {{"body_size", 25000}, {"seed", 6}, {"range", false}}));
    std::string local = Path("whole.bin");
    WriteFile(local, Slice(body, 0, 700));
    ASSERT_EQ(downloader_->Download(Url("/no-range"), local, RecordProgress, int64_t{700}), Succeeded);
    EXPECT_EQ(ReadFile(local), body);
    EXPECT_EQ(test_server::Header(RequestsFor("/no-range").at(0), "Range"), "bytes=700-");
    ASSERT_FALSE(g_calls.empty());
    EXPECT_EQ(g_calls[0].received, g_calls[0].fetched) << "counts start at 0";
    EXPECT_EQ(g_calls.back().received, "25000");
    EXPECT_EQ(g_calls.back().fetched, "25000");
    EXPECT_EQ(Files().size(), 1u);
}

TEST_F(DownloadTest, ResumeCutShortKeepsWhatArrived) {
    const ByteSet body = Pattern(50000, 7);
    ASSERT_TRUE(test_server::SetRoute("/resume-cut",
                                      {{"body_size", 50000}, {"seed", 7}, {"range", true}, {"cut_after", 20000}}));
    std::string local = Path("cut.bin");
    WriteFile(local, Slice(body, 0, 700));
    TextValue message;
    EXPECT_EQ(downloader_->Download(Url("/resume-cut"), local, RecordProgress, int64_t{700}, &message), ReadFailed);
    EXPECT_EQ(message, "读文件出错");
    // 700 bytes from before plus the 20000 that arrived. Unlike a fresh download, a failed resume
    // keeps its progress, so a later one can go on from 20700.
    EXPECT_EQ(ReadFile(local), Slice(body, 0, 20700));
}

// Failures -------------------------------------------------------------------

struct FailureCase {
    // Each case names the server's behaviour, the URL asked for and the result expected.
    const char* name;
    json route;  // null: no route is set
    std::string url;
    DownloadResult result;
    bool opened;  // the download's request reached the server
};

TEST_F(DownloadTest, FailuresLeaveAnEarlierFileIntact) {
    // Port 1 is expected to have no listener, so the connection is refused before a request is
    // sent.
    const std::string refused = "http://" + test_server::Host() + ":1/refused";
    // Three groups: answers that are not a usable 200, addresses that give no answer at all, and
    // bodies that end early. In the last group 20000 or 10 of 50000 bytes arrive, and the
    // announced length is what reveals the loss.
    const FailureCase cases[] = {
        {"404", {{"status", 404}, {"body_text", "<html>not found</html>"}}, Url("/f/404"), UrlFailed, true},
        {"500", {{"status", 500}, {"body_text", "<html>server error</html>"}}, Url("/f/500"), UrlFailed, true},
        {"206 without a resume", {{"status", 206}, {"body_size", 100}}, Url("/f/206"), UrlFailed, true},
        {"no route", nullptr, Url("/f/none"), UrlFailed, true},
        {"refused", nullptr, refused, UrlFailed, false},
        {"not a URL", nullptr, "not a url", UrlFailed, false},
        {"empty URL", nullptr, "", UrlFailed, false},
        {"cut after a FIN", {{"body_size", 50000}, {"cut_after", 20000}}, Url("/f/fin"), ReadFailed, true},
        {"cut by a reset",
         {{"body_size", 50000}, {"cut_after", 20000}, {"reset", true}},
         Url("/f/rst"),
         ReadFailed,
         true},
        {"cut inside the first read", {{"body_size", 50000}, {"cut_after", 10}}, Url("/f/early"), ReadFailed, true},
        // The response announces no length of its own: the probe's is the measure.
        {"chunked and cut while the probe announces the length",
         {{"body_size", 50000}, {"chunked", true}, {"cut_after", 20000}, {"probe_length", true}},
         Url("/f/chunked-cut"),
         ReadFailed,
         true},
        {"without a length and cut while the probe announces the length",
         {{"body_size", 50000}, {"content_length", false}, {"cut_after", 20000}, {"probe_length", true}},
         Url("/f/unannounced-cut"),
         ReadFailed,
         true},
    };
    std::string local = Path("earlier.bin");
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the routes and the log of the previous case, so "no route" really has none and
        // the log check below sees this case's requests alone.
        ASSERT_TRUE(test_server::Reset());
        if (!c.route.is_null()) {
            // The route is the part of the URL from "/f/" on. Cases without a route may have URLs
            // that lack it, which is why this stands inside the condition.
            ASSERT_TRUE(test_server::SetRoute(c.url.substr(c.url.find("/f/")), c.route));
        }
        WriteFile(local, kEarlier);
        g_calls.clear();
        TextValue message;
        EXPECT_EQ(downloader_->Download(c.url, local, RecordProgress, std::nullopt, &message), c.result);
        EXPECT_EQ(message, DownloadResultMessage(c.result));
        EXPECT_EQ(ReadFile(local), kEarlier);
        // The exact list shows both that the earlier file is still there and that nothing else
        // remains.
        EXPECT_EQ(Files(), std::vector<std::string>{"earlier.bin"}) << "a temporary file was left behind";
        // Checked in one direction only: a case with false makes no statement about the log.
        if (c.opened) {
            EXPECT_FALSE(test_server::Log().empty());
        }
        // With ReadFailed some chunks may have been reported before the break, so only UrlFailed
        // demands silence.
        if (c.result == UrlFailed) {
            EXPECT_TRUE(g_calls.empty());
        }
    }
}

// Without a length on either request a cut body cannot be told from a whole one.
TEST_F(DownloadTest, CutBodyWithoutAnyLengthIsTakenAsWhole) {
    ASSERT_TRUE(test_server::SetRoute("/f/no-length", {{"body_size", 50000}, {"chunked", true}, {"cut_after", 20000}}));
    EXPECT_EQ(downloader_->Download(Url("/f/no-length"), Path("n.bin")), Succeeded);
    // 20000 of 50000 bytes count as success here. The chunked case above with probe_length is cut
    // at the same point and fails, because there the probe supplies a length to compare with.
    EXPECT_EQ(ReadFile(Path("n.bin")), Slice(Pattern(50000), 0, 20000));
}

TEST_F(DownloadTest, BodyWithoutTheLeadingBytesIsNotTheFile) {
    const ByteSet program = [] {
        ByteSet bytes = Pattern(30000);
        // The first two bytes are replaced so that the body begins with "MZ", the leading bytes
        // this test demands. Such a body is no plain pattern, so it is sent as hex text.
        bytes[0] = 'M';
        bytes[1] = 'Z';
        return bytes;
    }();
    std::string programHex;
    for (uint8_t b : program) {
        static const char* digits = "0123456789abcdef";
        // High half first: 0x4D becomes "4d".
        programHex += digits[b >> 4];
        programHex += digits[b & 15];
    }
    struct Case {
        const char* name;
        json route;
        DownloadResult result;
        bool reported;  // a chunk that may still begin the file is reported
    };
    // The login page differs at its first byte and is refused unreported. The single "M" could
    // still begin the file, so it is reported, but the body ends before the "Z" and the result is
    // UrlFailed. The last case also starts with one byte, but the rest follows, so the check must
    // not decide on the first byte alone.
    const Case cases[] = {
        {"a login page", {{"body_text", "<html><form>login</form></html>"}}, UrlFailed, false},
        {"one byte", {{"body_text", "M"}}, UrlFailed, true},
        {"empty", {{"body_size", 0}}, UrlFailed, false},
        {"a program", {{"body_hex", programHex}}, Succeeded, true},
        {"a program whose first read brings one byte",
         {{"body_hex", programHex}, {"pieces", {{1, 300}}}},
         Succeeded,
         true},
    };
    std::string local = Path("tool.exe");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(test_server::SetRoute("/f/tool.exe", c.route));
        WriteFile(local, kEarlier);
        g_calls.clear();
        EXPECT_EQ(downloader_->Download(Url("/f/tool.exe"), local, RecordProgress, std::nullopt, nullptr, "MZ"),
                  c.result);
        // Only a body that passed the check may replace the earlier file.
        EXPECT_EQ(ReadFile(local), c.result == Succeeded ? program : kEarlier);
        EXPECT_EQ(Files(), std::vector<std::string>{"tool.exe"}) << "a temporary file was left behind";
        EXPECT_EQ(!g_calls.empty(), c.reported);
    }
}

TEST_F(DownloadTest, FailureBeforeTheReadLoopLeavesRunningAsItWas) {
    for (int32_t running : {0, 1}) {
        // Both values are tried, since a failure that always set or always cleared the flag would
        // pass with one of them. The empty URL fails before any data is read.
        downloader_->running = running;
        EXPECT_EQ(downloader_->Download("", Path("x.bin")), UrlFailed);
        EXPECT_EQ(downloader_->running, running);
    }
}

TEST_F(DownloadTest, LocalFileThatCannotBeOpenedAfterTheRequestOpened) {
    ASSERT_TRUE(test_server::SetRoute("/local", {{"body_size", 1000}}));
    // A file in a folder that does not exist, an empty path, and a path that ends in a backslash
    // and so names no file.
    const std::string cases[] = {Path("missing-folder\\file.bin"), "", Path("")};
    for (const std::string& local : cases) {
        SCOPED_TRACE(local);
        ASSERT_TRUE(test_server::Reset());
        // Set again because the Reset just above starts the server afresh. That Reset is also what
        // makes a count of one request per case possible.
        ASSERT_TRUE(test_server::SetRoute("/local", {{"body_size", 1000}}));
        TextValue message;
        EXPECT_EQ(downloader_->Download(Url("/local"), local, RecordProgress, std::nullopt, &message), LocalFileFailed);
        EXPECT_EQ(message, "不能打开本地文件");
        // Only the download's own request: the length probe comes after the file.
        EXPECT_EQ(RequestsFor("/local").size(), 1u);
        EXPECT_TRUE(g_calls.empty());
    }
    // The missing parent folder must not be created on the way to the failure.
    EXPECT_FALSE(Exists(Path("missing-folder")));
    EXPECT_TRUE(Files().empty());
}

TEST_F(DownloadTest, LocalPathThatIsAFolderFailsAndIsKept) {
    ASSERT_TRUE(test_server::SetRoute("/folder", {{"body_size", 1000}}));
    std::string local = Path("a-folder");
    ASSERT_TRUE(CreateDirectoryA(local.c_str(), nullptr));
    EXPECT_EQ(downloader_->Download(Url("/folder"), local, RecordProgress), LocalFileFailed);
    EXPECT_TRUE(GetFileAttributesA(local.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    // Files leaves out directories, so the folder itself does not appear and the list must be
    // empty.
    EXPECT_TRUE(Files().empty()) << "a temporary file was left behind";
    // TearDown deletes files only, and the test's folder cannot be removed while this one is
    // inside it.
    RemoveDirectoryA(local.c_str());
}

// Stopping -------------------------------------------------------------------

TEST_F(DownloadTest, StopFromTheProgressRoutineEndsBeforeTheNextRead) {
    ASSERT_TRUE(test_server::SetRoute("/stop", {{"body_size", 100000}}));
    std::string local = Path("stop.bin");
    WriteFile(local, kEarlier);
    g_stopOn = downloader_.object;
    TextValue message;
    EXPECT_EQ(downloader_->Download(Url("/stop"), local, RecordProgress, std::nullopt, &message), Paused);
    EXPECT_EQ(message, "下载已暂停");
    // 100000 bytes need at least ten chunks of 10240, so a single call shows that no further chunk
    // was handled after Stop.
    EXPECT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(downloader_->running, 0);
    // Not a whole file: the local path keeps what it held.
    EXPECT_EQ(ReadFile(local), kEarlier);
    EXPECT_EQ(Files(), std::vector<std::string>{"stop.bin"});
}

TEST_F(DownloadTest, StopWhileResumingKeepsTheChunkThatWasRead) {
    const ByteSet body = Pattern(100000, 8);
    ASSERT_TRUE(test_server::SetRoute("/stop-resume", {{"body_size", 100000}, {"seed", 8}, {"range", true}}));
    std::string local = Path("stop.bin");
    WriteFile(local, Slice(body, 0, 700));
    g_stopOn = downloader_.object;
    EXPECT_EQ(downloader_->Download(Url("/stop-resume"), local, RecordProgress, int64_t{700}), Paused);
    ASSERT_EQ(g_calls.size(), 1u);
    int64_t n = std::stoll(g_calls[0].fetched);
    // The chunk whose report triggered the Stop must already be in the file or still get there:
    // the 700 old bytes and its n bytes, and nothing beyond. A fresh download that is stopped
    // discards its data instead.
    EXPECT_EQ(ReadFile(local), Slice(body, 0, 700 + static_cast<size_t>(n)));
}

TEST_F(DownloadTest, StopBeforeADownloadHasNoEffectOnIt) {
    ASSERT_TRUE(test_server::SetRoute("/after-stop", {{"body_size", 2000}}));
    downloader_->Stop();
    EXPECT_EQ(downloader_->Download(Url("/after-stop"), Path("s.bin")), Succeeded);
    // Download sets the flag to 1 itself, so an earlier Stop does not carry over into it.
    EXPECT_EQ(downloader_->running, 1);
}

// The length probe -----------------------------------------------------------

TEST_F(DownloadTest, QueryContentLength) {
    ASSERT_TRUE(test_server::SetRoute("/len/known", {{"body_size", 12345}}));
    ASSERT_TRUE(test_server::SetRoute("/len/big", {{"body_size", 3000000}}));
    ASSERT_TRUE(test_server::SetRoute("/len/none", {{"body_size", 500}, {"content_length", false}}));
    ASSERT_TRUE(test_server::SetRoute("/len/chunked", {{"body_size", 500}, {"chunked", true}}));
    ASSERT_TRUE(test_server::SetRoute("/len/empty", {{"body_size", 0}}));
    ASSERT_TRUE(test_server::SetRoute("/len/404", {{"status", 404}, {"body_text", "nope!"}}));
    EXPECT_EQ(QueryContentLength(Url("/len/known")), 12345);
    EXPECT_EQ(QueryContentLength(Url("/len/big")), 3000000);
    // Without a Content-Length the answer is 0, the same as for an empty body or a failed request,
    // so 0 cannot be read as a known length.
    EXPECT_EQ(QueryContentLength(Url("/len/none")), 0);
    EXPECT_EQ(QueryContentLength(Url("/len/chunked")), 0);
    EXPECT_EQ(QueryContentLength(Url("/len/empty")), 0);
    EXPECT_EQ(QueryContentLength(Url("/len/404")), 5);  // the status is not examined here
    EXPECT_EQ(QueryContentLength("http://" + test_server::Host() + ":1/refused"), 0);
    EXPECT_EQ(QueryContentLength(""), 0);
    // No download runs in this test, so each logged request is a probe and must carry no user
    // agent.
    for (const auto& entry : test_server::Log()) {
        std::string agent = test_server::Header(entry, "User-Agent");
        EXPECT_TRUE(agent == "" || agent == "<absent>") << agent;
    }
}

// The probe's body is never read: its connection is given up, not drained,
// so the server never gets to send it all.
TEST_F(DownloadTest, TheProbeGivesUpItsConnection) {
    // 24 MiB, or 25165824 bytes: meant to be far more than connection buffers take up, so the
    // server can finish sending only if someone reads.
    const int size = 24 * 1024 * 1024;
    ASSERT_TRUE(test_server::SetRoute("/len/huge", {{"body_size", size}}));
    // A whole download leaves its connection idle for reuse; the probe must not take it.
    ASSERT_TRUE(test_server::SetRoute("/len/small", {{"body_size", 3000}}));
    // Has to come before the probe, so that an idle connection exists when the probe starts.
    ASSERT_EQ(downloader_->Download(Url("/len/small"), Path("small.bin")), Succeeded);
    EXPECT_EQ(QueryContentLength(Url("/len/huge")), size);
    json entry;
    // The server may notice the closed connection a little later, so the log is read again up to
    // 100 times, 50 ms apart, about 5 seconds in all. The "sent" entry appears once sending has
    // ended, and false means that not everything went out.
    for (int i = 0; i < 100; ++i) {
        entry = RequestsFor("/len/huge").at(0);
        if (entry.contains("sent")) break;
        Sleep(50);
    }
    ASSERT_TRUE(entry.contains("sent")) << "the server is still sending the probe's body";
    EXPECT_FALSE(entry["sent"].get<bool>());
}

}  // namespace
