// The runtime's file and service commands that the downloader and the server
// check stand on, against real files, the real shell and the test server.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h.
#include <shellapi.h>
#include <shlobj.h>

#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "runtime/files.h"
#include "runtime/http_request.h"
#include "runtime/net_services.h"
#include "tests/server/test_server_client.h"

namespace {

using nlohmann::json;
using test_server::Url;

// Binary mode keeps line ends and control bytes as they are on disk. A file that cannot be opened
// gives an empty set, just as an empty file does, so a test that expects no content has to check
// separately that the file exists.
ByteSet ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return ByteSet(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A plain literal passed here ends at its first zero byte when it turns into a std::string, so
// data with a zero inside needs a string built with an explicit length.
ByteSet Bytes(const std::string& text) { return ByteSet(text.begin(), text.end()); }

// The UTF-8 bytes of a u8 literal (plain literals are GBK in this build).
std::string Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// A fresh folder for one test, removed with its contents when the test leaves scope, even after a
// failed ASSERT. Process id and counter keep names apart: the first two folders of process 1234
// end in "runtime-commands-1234-0\" and "runtime-commands-1234-1\".
class TempFolder {
public:
    TempFolder() {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        // GetTempPathA already ends its result in a backslash. The backslash added at the end lets
        // operator/ simply append a name, and makes dir / "" the folder itself, which several
        // tests use as a path that is not a file.
        path_ = std::string(temp) + "runtime-commands-" + std::to_string(GetCurrentProcessId()) + "-" +
                std::to_string(counter_++) + "\\";
        CreateDirectoryA(path_.c_str(), nullptr);
    }
    ~TempFolder() {
        std::wstring wide(path_.begin(), path_.end());
        wide.push_back(L'\0');  // SHFileOperation wants a double NUL
        SHFILEOPSTRUCTW op = {};
        op.wFunc = FO_DELETE;
        op.pFrom = wide.c_str();
        // Without this flag a failed deletion could open a dialog and hang an unattended run.
        op.fFlags = FOF_NO_UI;
        SHFileOperationW(&op);
    }
    std::string operator/(const std::string& name) const { return path_ + name; }

private:
    // Shared by all instances, so two folders alive or created in the same process never get the
    // same name.
    static inline int counter_ = 0;
    std::string path_;
};

// Files ----------------------------------------------------------------------

TEST(FileCommands, Mode4CreatesOrTruncates) {
    TempFolder dir;
    std::string path = dir / "a.bin";
    // The second text is shorter on purpose: written over the 13 old bytes without truncation,
    // "2nd" would leave "2ndst content".
    for (int round = 0; round < 2; ++round) {  // first creates, then truncates
        int32_t file = FileOpen(path, 4);
        ASSERT_NE(file, 0);
        EXPECT_TRUE(FileWrite(file, Bytes(round == 0 ? "first content" : "2nd")));
        FileClose(file);
    }
    EXPECT_EQ(ReadAll(path), Bytes("2nd"));
}

TEST(FileCommands, Mode5KeepsTheContentAndStartsAtZero) {
    TempFolder dir;
    std::string path = dir / "b.bin";
    ASSERT_TRUE(WriteBytesToFile(path, Bytes("0123456789")));
    int32_t file = FileOpen(path, 5);
    ASSERT_NE(file, 0);
    EXPECT_TRUE(FileWrite(file, Bytes("ab")));  // overwrites at position 0
    // The position stands at 2 after the first write. Seeking to the end moves it to 10, so "XY"
    // makes the file 12 bytes long instead of replacing "23".
    EXPECT_TRUE(FileSeekEnd(file));
    EXPECT_TRUE(FileWrite(file, Bytes("XY")));
    FileClose(file);
    EXPECT_EQ(ReadAll(path), Bytes("ab23456789XY"));

    std::string fresh = dir / "fresh.bin";  // mode 5 creates a missing file
    file = FileOpen(fresh, 5);
    ASSERT_NE(file, 0);
    // Seeking to the end of an empty file has to succeed too, so a caller that appends need not
    // know whether the file was there before.
    EXPECT_TRUE(FileSeekEnd(file));
    EXPECT_TRUE(FileWrite(file, Bytes("new")));
    FileClose(file);
    EXPECT_EQ(ReadAll(fresh), Bytes("new"));
}

TEST(FileCommands, OtherOpenersMayReadAndWriteMeanwhile) {
    TempFolder dir;
    std::string path = dir / "shared.bin";
    int32_t file = FileOpen(path, 4);
    ASSERT_NE(file, 0);
    FileWrite(file, Bytes("abc"));
    // Sharing is checked in both directions: this open succeeds only if the first handle allows
    // others to read and write, and this handle must in turn allow the write access that the first
    // one already holds.
    HANDLE other = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(other, INVALID_HANDLE_VALUE);
    char buffer[8] = {};
    DWORD n = 0;
    EXPECT_TRUE(ReadFile(other, buffer, sizeof(buffer), &n, nullptr));
    // The bytes are visible while the first handle is still open, so FileWrite must not hold them
    // back until FileClose. The buffer has 8 bytes but only n of them, here 3, are compared.
    EXPECT_EQ(std::string(buffer, n), "abc");
    CloseHandle(other);
    FileClose(file);
}

TEST(FileCommands, OpenFailuresGiveZero) {
    TempFolder dir;
    EXPECT_EQ(FileOpen(dir / "missing\\x.bin", 4), 0);
    EXPECT_EQ(FileOpen(dir / "missing\\x.bin", 5), 0);
    EXPECT_EQ(FileOpen("", 4), 0);
    EXPECT_EQ(FileOpen(dir / "", 4), 0);  // a folder
    // Only modes 4 and 5 open anything here. The existence check after the loop shows that a
    // refused mode does not leave a new file behind either.
    for (int32_t mode : {0, 1, 2, 3, 6, -1}) EXPECT_EQ(FileOpen(dir / "m.bin", mode), 0) << mode;
    EXPECT_FALSE(FileExists(dir / "m.bin"));
}

TEST(FileCommands, NumbersAreReusedAfterClosingAndBadNumbersAreHarmless) {
    TempFolder dir;
    int32_t a = FileOpen(dir / "1", 4), b = FileOpen(dir / "2", 4);
    ASSERT_NE(a, 0);
    ASSERT_NE(b, 0);
    EXPECT_NE(a, b);
    FileClose(a);
    int32_t c = FileOpen(dir / "3", 4);
    // The number freed by a is handed out again while b is still open, so a number identifies a
    // file only until it is closed. A caller must not keep using it afterwards.
    EXPECT_EQ(c, a);
    FileClose(b);
    FileClose(c);
    // No file was opened since the first close, so the number is free and the second close has
    // nothing to hit. After another FileOpen the same number could belong to that new file.
    FileClose(c);  // twice
    // 0 is what FileOpen returns on failure, so passing an unchecked result on to these calls must
    // fail quietly rather than crash.
    for (int32_t bad : {0, -1, 999}) {
        EXPECT_FALSE(FileWrite(bad, Bytes("x")));
        EXPECT_FALSE(FileSeekEnd(bad));
        FileClose(bad);
    }
}

TEST(FileCommands, ExistsOnlyForFiles) {
    TempFolder dir;
    // An empty file still counts as existing; size plays no part.
    ASSERT_TRUE(WriteBytesToFile(dir / "f", {}));
    EXPECT_TRUE(FileExists(dir / "f"));
    EXPECT_FALSE(FileExists(dir / ""));
    EXPECT_FALSE(FileExists(dir / "none"));
    EXPECT_FALSE(FileExists(""));
}

TEST(FileCommands, MakeDirectoryCreatesOneLevel) {
    TempFolder dir;
    EXPECT_TRUE(MakeDirectory(dir / "one"));
    EXPECT_FALSE(MakeDirectory(dir / "one"));  // exists: nothing happens
    EXPECT_FALSE(MakeDirectory(dir / "two\\three"));
    // The failed call must not have created the parent on the way: a nested path has to be built
    // one level at a time, from the top.
    EXPECT_EQ(GetFileAttributesA((dir / "two").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(MakeDirectory(dir / "one\\数据"));
    EXPECT_NE(GetFileAttributesA((dir / "one\\数据").c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
}

TEST(FileCommands, WriteBytesToFileCreatesTruncatesAndWritesEmpty) {
    TempFolder dir;
    std::string path = dir / "头像.dll";
    EXPECT_TRUE(WriteBytesToFile(path, Bytes("a long first content")));
    EXPECT_TRUE(WriteBytesToFile(path, Bytes("short")));
    EXPECT_EQ(ReadAll(path), Bytes("short"));
    // Empty content is a valid write that cuts the file to zero length. FileExists is checked
    // before ReadAll because ReadAll would also be empty if the file had been deleted.
    EXPECT_TRUE(WriteBytesToFile(path, {}));
    EXPECT_TRUE(FileExists(path));
    EXPECT_TRUE(ReadAll(path).empty());
    EXPECT_FALSE(WriteBytesToFile(dir / "missing\\x", Bytes("x")));
}

TEST(FileCommands, ReplaceFileWithBytesReplacesOnlyWhole) {
    TempFolder dir;
    // Lists what is in the folder at the time of the call, so that a leftover temporary file would
    // show up under whatever name it was given.
    auto names = [&dir] {
        std::vector<std::string> found;
        WIN32_FIND_DATAA entry;
        HANDLE find = FindFirstFileA((dir / "*").c_str(), &entry);
        if (find == INVALID_HANDLE_VALUE) return found;
        do {
            // Skips the "." and ".." entries, along with any other name that starts with a dot.
            if (entry.cFileName[0] != '.') found.push_back(entry.cFileName);
        } while (FindNextFileA(find, &entry));
        FindClose(find);
        return found;
    };
    std::string path = dir / "libcurl.dll";
    EXPECT_TRUE(ReplaceFileWithBytes(path, Bytes("MZ first")));
    EXPECT_TRUE(ReplaceFileWithBytes(path, Bytes("MZ second")));
    EXPECT_EQ(ReadAll(path), Bytes("MZ second"));

    // What cannot be replaced stays as it was, and nothing is left beside it.
    ASSERT_TRUE(CreateDirectoryA((dir / "folder.dll").c_str(), nullptr));
    // A folder already holds this name, so the new bytes cannot take its place.
    EXPECT_FALSE(ReplaceFileWithBytes(dir / "folder.dll", Bytes("MZ")));
    EXPECT_FALSE(ReplaceFileWithBytes(dir / "missing\\x.dll", Bytes("MZ")));
    EXPECT_FALSE(ReplaceFileWithBytes("", Bytes("MZ")));
    // Checks both that the folder survived and that the failed calls left no extra file. The
    // comparison depends on order: the listing has to give folder.dll first, although libcurl.dll
    // was created earlier.
    EXPECT_EQ(names(), (std::vector<std::string>{"folder.dll", "libcurl.dll"}));
}

TEST(FileCommands, RemoveFile) {
    TempFolder dir;
    ASSERT_TRUE(WriteBytesToFile(dir / "r", Bytes("x")));
    EXPECT_TRUE(RemoveFile(dir / "r"));
    EXPECT_FALSE(FileExists(dir / "r"));
    EXPECT_FALSE(RemoveFile(dir / "r"));
    EXPECT_FALSE(RemoveFile(""));
}

TEST(FileCommands, WriteIniEntryKeepsOtherSectionsAndKeys) {
    TempFolder dir;
    std::string ini = dir / "settings.ini";
    // The three writes below cover a section that does not exist yet, a key that is replaced, and
    // a key added to an existing section. The entries keep and more are there to show that their
    // neighbours are left alone.
    ASSERT_TRUE(WriteBytesToFile(ini, Bytes("[other]\r\nkeep=1\r\n[BASE]\r\npath=old\r\nmore=2\r\n")));
    EXPECT_TRUE(WriteIniEntry(ini, "prompt", "prompt", "这是助手生成的一个配置文件，请勿删除"));
    EXPECT_TRUE(WriteIniEntry(ini, "BASE", "path", "C:\\新 文件夹\\Tarnel"));
    EXPECT_TRUE(WriteIniEntry(ini, "BASE", "empty", ""));
    char value[256];
    GetPrivateProfileStringA("other", "keep", "", value, sizeof(value), ini.c_str());
    EXPECT_STREQ(value, "1");
    GetPrivateProfileStringA("BASE", "path", "", value, sizeof(value), ini.c_str());
    EXPECT_STREQ(value, "C:\\新 文件夹\\Tarnel");
    GetPrivateProfileStringA("BASE", "more", "", value, sizeof(value), ini.c_str());
    EXPECT_STREQ(value, "2");
    GetPrivateProfileStringA("prompt", "prompt", "", value, sizeof(value), ini.c_str());
    EXPECT_STREQ(value, "这是助手生成的一个配置文件，请勿删除");
    // The default "absent" tells the two cases apart: a missing key would return it, while a key
    // stored with an empty value returns "".
    GetPrivateProfileStringA("BASE", "empty", "absent", value, sizeof(value), ini.c_str());
    EXPECT_STREQ(value, "");
}

// HTTP GET -------------------------------------------------------------------

TEST(HttpGetBytes, BodyOfA200WithTheOldBrowserAgentOverHttp10) {
    ASSERT_TRUE(test_server::Reset());
    ASSERT_TRUE(test_server::SetRoute("/g/ok", {{"body_size", 70000}, {"seed", 1}}));
    // With no announced length the end of the body is marked only by the closing connection, and
    // that must still count as a complete answer, unlike a body that falls short of an announced
    // length.
    ASSERT_TRUE(test_server::SetRoute("/g/nolength", {{"body_size", 5000}, {"content_length", false}}));
    ASSERT_TRUE(test_server::SetRoute("/g/empty", {{"body_size", 0}}));
    EXPECT_EQ(HttpGetBytes(Url("/g/ok")), test_server::Pattern(70000, 1));
    EXPECT_EQ(HttpGetBytes(Url("/g/nolength")), test_server::Pattern(5000));
    EXPECT_TRUE(HttpGetBytes(Url("/g/empty")).empty());
    // The server finds the route by the path without the query, while its log keeps the full path,
    // which is what the last check relies on.
    EXPECT_EQ(HttpGetBytes(Url("/g/ok?x=1")), test_server::Pattern(70000, 1));  // the query goes along

    json log = test_server::Log();
    // An ASSERT, because log[3] is read below. The log must hold exactly the four requests above,
    // so a silent retry or a request answered from a cache would fail here.
    ASSERT_EQ(log.size(), 4u);
    for (const auto& entry : log) {
        EXPECT_EQ(entry["method"], "GET");
        EXPECT_EQ(entry["version"], "HTTP/1.0");
        EXPECT_EQ(test_server::Header(entry, "User-Agent"), "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)");
        EXPECT_EQ(test_server::Header(entry, "Pragma"), "no-cache");
    }
    EXPECT_EQ(log[3]["path"], "/g/ok?x=1");
}

TEST(HttpGetBytes, FetchedAfreshEachTime) {
    ASSERT_TRUE(test_server::Reset());
    ASSERT_TRUE(test_server::SetRoute("/g/changing", {{"body_text", "one"}}));
    EXPECT_EQ(HttpGetBytes(Url("/g/changing")), Bytes("one"));
    // The address stays the same and only the answer changes, so a response served from the
    // WinInet cache would still read "one".
    ASSERT_TRUE(test_server::SetRoute("/g/changing", {{"body_text", "two"}}));
    EXPECT_EQ(HttpGetBytes(Url("/g/changing")), Bytes("two"));
}

TEST(HttpGetBytes, EmptyForAnErrorStatusOrNoServer) {
    ASSERT_TRUE(test_server::Reset());
    // Each route sends a body, so an empty result can only come from the status. Even 206, a
    // success code, is refused: its body is a part and not the whole file.
    const std::pair<const char*, json> routes[] = {
        {"/g/404", {{"status", 404}, {"body_text", Utf8(u8"安装器版本号=（V11）")}}},
        {"/g/500", {{"status", 500}, {"body_text", "error page"}}},
        {"/g/206", {{"status", 206}, {"body_text", "part"}}},
        {"/g/302", {{"status", 302}, {"body_text", "moved"}}},
    };
    for (const auto& [path, route] : routes) {
        ASSERT_TRUE(test_server::SetRoute(path, route));
        EXPECT_TRUE(HttpGetBytes(Url(path)).empty()) << path;
    }
    EXPECT_TRUE(HttpGetBytes(Url("/g/no-such-route")).empty());
    // Port 1 stands for a port where nothing listens, so the connection itself fails before any
    // status exists.
    EXPECT_TRUE(HttpGetBytes("http://" + test_server::Host() + ":1/refused").empty());
    EXPECT_TRUE(HttpGetBytes("").empty());
    EXPECT_TRUE(HttpGetBytes("not a url").empty());
    EXPECT_TRUE(HttpGetBytes("ftp://" + test_server::Host() + "/x").empty());
}

TEST(HttpGetBytes, EmptyForABodyCutShortOfItsLength) {
    ASSERT_TRUE(test_server::Reset());
    // The server announces 90000 bytes and stops after 40000, once with a plain close and once
    // with the reset option. In both cases the 40000 bytes received are dropped, so a caller never
    // takes a partial file for a whole one.
    ASSERT_TRUE(test_server::SetRoute("/g/fin", {{"body_size", 90000}, {"cut_after", 40000}}));
    ASSERT_TRUE(test_server::SetRoute("/g/rst", {{"body_size", 90000}, {"cut_after", 40000}, {"reset", true}}));
    EXPECT_TRUE(HttpGetBytes(Url("/g/fin")).empty());
    EXPECT_TRUE(HttpGetBytes(Url("/g/rst")).empty());
}

// The silence limit ---------------------------------------------------------

// A server on a port of its own for one connection: it reads the request,
// sends each piece after its delay, then keeps silent for closeAfterMs (or
// until it is destroyed) and closes.
class ScriptedServer {
public:
    // The delay comes before the bytes and counts from the previous send, or from the request for
    // the first piece.
    struct Piece {
        std::string bytes;
        int delayMs;
    };
    // Binding to port 0 lets the system choose a free port, which getsockname then reads back for
    // Url(). Listening starts before the thread does, so a client may connect as soon as the
    // constructor returns, even if accept has not been reached yet.
    ScriptedServer(std::vector<Piece> pieces, int closeAfterMs) {
        listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = inet_addr(test_server::Host().c_str());
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        int size = sizeof(address);
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        listen(listener_, 1);
        thread_ = std::thread([this, pieces = std::move(pieces), closeAfterMs] {
            SOCKET client = accept(listener_, nullptr, nullptr);
            // Reached when the destructor closes the listener before any client has connected.
            if (client == INVALID_SOCKET) return;
            char request[4096];
            recv(client, request, sizeof(request), 0);
            for (const Piece& piece : pieces) {
                // Serves as both the delay and the way out: a timeout means the piece is due, a
                // signalled event means the server is being destroyed.
                if (WaitForSingleObject(stop_, static_cast<DWORD>(piece.delayMs)) == WAIT_OBJECT_0) break;
                send(client, piece.bytes.data(), static_cast<int>(piece.bytes.size()), 0);
            }
            WaitForSingleObject(stop_, static_cast<DWORD>(closeAfterMs));
            closesocket(client);
        });
    }
    // The order matters. The event ends any wait in the thread, closing the listener ends an
    // accept that is still blocked, and only then can join return. The event handle is closed last
    // because the thread may be waiting on it until it has ended.
    ~ScriptedServer() {
        SetEvent(stop_);
        closesocket(listener_);
        thread_.join();
        CloseHandle(stop_);
    }
    std::string Url() const { return "http://" + test_server::Host() + ":" + std::to_string(port_) + "/file"; }

private:
    // Manual reset, so once set it stays set: after a break out of the piece loop, the final wait
    // returns at once as well.
    HANDLE stop_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    SOCKET listener_;
    int port_ = 0;
    std::thread thread_;
};

// The outcome of one download: opened means that a response was obtained, whole that the body
// arrived in full, and ms covers opening and reading together.
struct Fetched {
    bool opened = false;
    bool whole = false;
    DWORD ms = 0;
};

Fetched FetchWithLimit(const std::string& url, DWORD limitMs) {
    Fetched result;
    DWORD start = GetTickCount();
    // Declared before the request, so it is destroyed after it; the request handle depends on the
    // session.
    InternetHandle session(InternetOpenA("test", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    HttpRequestOptions options;
    options.flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE;
    options.silenceLimitMs = limitMs;
    HttpRequest opened = OpenHttpRequest(session.get(), url, options);
    result.opened = static_cast<bool>(opened);
    if (opened) {
        int64_t total = 0;
        char buffer[10240];
        DWORD n = 0;
        bool ok;
        while ((ok = InternetReadFile(opened.request.get(), buffer, sizeof(buffer), &n)) && n > 0) total += n;
        // Both parts are needed. The loop ends either on a failed read, with ok false, or on a
        // successful read of 0 bytes, which can also follow a connection that closed early; only
        // the byte count shows that nothing is missing.
        result.whole = ok && total == AnnouncedContentLength(opened.request.get());
    }
    // Unsigned subtraction keeps the difference right even if the tick count wraps around to zero
    // in between.
    result.ms = GetTickCount() - start;
    return result;
}

// Silence is cut off at the limit, long before the server would end it; a
// server that keeps sending is not, however long the whole takes.
TEST(HttpRequest, GivesUpOnSilenceNotOnSlowness) {
    const std::string headers = "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n";
    {
        // Accepts the request but never answers, not even with a status line, so opening itself
        // has to fail. The bound of 7000 ms leaves room for a slow machine above the limit of 1000
        // ms, yet stays clearly below the 10000 ms after which the server closes.
        ScriptedServer silent({}, 10000);
        Fetched got = FetchWithLimit(silent.Url(), 1000);
        EXPECT_FALSE(got.opened);
        EXPECT_LT(got.ms, 7000u) << "waited for the server to close";
    }
    {
        // Headers and 2000 of the 5000 announced bytes arrive at once, then nothing. The limit
        // must therefore hold for body reads too, not just for the wait for the headers.
        ScriptedServer silentInTheBody({{headers + std::string(2000, 'a'), 0}}, 10000);
        Fetched got = FetchWithLimit(silentInTheBody.Url(), 1000);
        EXPECT_TRUE(got.opened);
        EXPECT_FALSE(got.whole);
        EXPECT_LT(got.ms, 7000u) << "waited for the server to close";
    }
    {
        std::vector<ScriptedServer::Piece> trickle = {{headers, 0}};
        // Five pieces of 1000 bytes make up the announced 5000. Each gap of 600 ms stays under the
        // limit of 1000 ms while the whole takes about 3000 ms, so a limit on the total time would
        // fail this test.
        for (int i = 0; i < 5; ++i) trickle.push_back({std::string(1000, 'b'), 600});
        ScriptedServer slow(trickle, 0);
        Fetched got = FetchWithLimit(slow.Url(), 1000);
        EXPECT_TRUE(got.opened);
        EXPECT_TRUE(got.whole) << "a server that keeps sending was cut off after " << got.ms << " ms";
    }
}

// Texts ------------------------------------------------------------------------

TEST(Utf8ToLocalText, ConvertsUpToTheFirstByteThatIsNotUtf8) {
    // The expected texts are plain literals and thus GBK bytes, which match the converted text
    // only where the local code page is 936.
    if (GetACP() != 936) GTEST_SKIP() << "for code page 936";
    struct Case {
        std::string utf8, local;
    };
    // Octal escapes stand where a letter that is also a hex digit follows: "\xFFdef" would be read
    // as one long hex escape, while "\377" ends after three digits. The last case shows that
    // conversion does not resume: the valid text after the 0xFF byte is dropped as well.
    const Case cases[] = {
        {"", ""},
        {"plain ASCII\r\n", "plain ASCII\r\n"},
        {Utf8(u8"安装器版本号=（V11）"), "安装器版本号=（V11）"},
        {"abc\377def", "abc"},          // \377 is 0xFF
        {"abc\x80", "abc"},             // a lone continuation byte
        {"ab\xE5\xAE", "ab"},           // a sequence cut at the end
        {"ab\xE5\xAEx", "ab"},          // a sequence cut inside
        {"a\xC0\257b", "a"},            // overlong
        {"a\xED\xA0\200b", "a"},        // a surrogate
        {"a\xF4\x90\x80\200b", "a"},    // above U+10FFFF
        {std::string("a\0b", 3), "a"},  // a zero byte ends the text
        {"\xB0\xB2\xD7\xB0", ""},       // GBK, not UTF-8: "安装"
        {Utf8(u8"更新提示=（请更新）") + "\xFF" + Utf8(u8"安装器版本号=（V11）"), "更新提示=（请更新）"},
    };
    for (const Case& c : cases) EXPECT_EQ(Utf8ToLocalText(Bytes(c.utf8)), c.local) << c.utf8;
}

TEST(Utf8ToLocalText, UnderCodePage1252) {
    if (GetACP() != 1252) GTEST_SKIP() << "for code page 1252";
    // The é exists in code page 1252 and becomes the single byte 0xE9. The Chinese character does
    // not, and turns into "?" without ending the text, unlike an invalid byte.
    EXPECT_EQ(Utf8ToLocalText(Bytes(Utf8(u8"café 安"))), "caf\xE9 ?");
    EXPECT_EQ(Utf8ToLocalText(Bytes("caf\xC3\xA9\xFFmore")), "caf\xE9");
}

// RC4 ------------------------------------------------------------------------

ByteSet Hex(const std::string& hex) {
    ByteSet bytes;
    // Takes two digits at a time, so "BBF3" gives 0xBB and 0xF3. An odd last digit is ignored, and
    // a pair that does not start with a hex digit makes std::stoi throw.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

TEST(DecipherBytes, Rc4KnownVectorsBothWays) {
    struct Case {
        const char* key;
        const char* plain;
        const char* cipherHex;
    };
    // RC4 combines the data with a key stream by XOR, so the same call turns plain into cipher and
    // back, and the length never changes: the 9 letters of "Plaintext" match 18 hex digits.
    const Case cases[] = {
        {"Key", "Plaintext", "BBF316E8D940AF0AD3"},
        {"Wiki", "pedia", "1021BF0420"},
        {"Secret", "Attack at dawn", "459448701A190F4FA514250A38D4"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecipherBytes(Hex(c.cipherHex), c.key, 2), Bytes(c.plain)) << c.key;
        EXPECT_EQ(DecipherBytes(Bytes(c.plain), c.key, 2), Hex(c.cipherHex)) << c.key;
    }
    // A 13-character key, as the host key is.
    ByteSet host = Bytes("download.example.org");
    ByteSet once = DecipherBytes(host, "kq7Rw2mZp9LxT", 2);
    // Without this check a function that returned its input unchanged would also pass the round
    // trip below.
    EXPECT_NE(once, host);
    EXPECT_EQ(DecipherBytes(once, "kq7Rw2mZp9LxT", 2), host);
    // All five bytes go through the cipher, the zero included. It is ToText that stops at the zero
    // byte and leaves "ab".
    EXPECT_EQ(ToText(DecipherBytes(DecipherBytes(Bytes(std::string("ab\0cd", 5)), "k", 2), "k", 2)), "ab");
}

TEST(DecipherBytes, EmptyForAnotherAlgorithmOrAnEmptyKey) {
    // An unsupported algorithm gives nothing rather than the data unchanged, so undeciphered bytes
    // cannot pass for a result. A caller cannot tell this from empty input, which gives an empty
    // set too.
    EXPECT_TRUE(DecipherBytes(Bytes("data"), "key", 1).empty());
    EXPECT_TRUE(DecipherBytes(Bytes("data"), "key", 3).empty());
    EXPECT_TRUE(DecipherBytes(Bytes("data"), "", 2).empty());
    EXPECT_TRUE(DecipherBytes({}, "key", 2).empty());
}

// Shell ------------------------------------------------------------------------

std::string KnownFolder(int csidl) {
    // Zero-filled, so a failed lookup returns an empty string.
    char path[MAX_PATH] = {};
    SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
    return path;
}

TEST(SpecialFolderPath, RuntimeNumbersEndInABackslash) {
    std::string appData = SpecialFolderPath(8), desktop = SpecialFolderPath(3);
    ASSERT_FALSE(appData.empty());
    ASSERT_FALSE(desktop.empty());
    EXPECT_EQ(appData, KnownFolder(CSIDL_APPDATA) + "\\");
    EXPECT_EQ(desktop, KnownFolder(CSIDL_DESKTOPDIRECTORY) + "\\");
    EXPECT_NE(GetFileAttributesA(appData.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
    // The function has its own numbering: 16 and 26 are the CSIDL values of the desktop and
    // application data folders, and they are refused here. An unknown number gives an empty
    // string, without the backslash.
    for (int32_t other : {0, 1, 2, 16, 26, -1}) EXPECT_EQ(SpecialFolderPath(other), "") << other;
}

// The browser that Wine's shell starts for web addresses is pointed at a
// script that records what it is given (RECORD_BROWSER, RECORD_BROWSER_LOG).
class OpenWebPageTest : public ::testing::Test {
protected:
    static constexpr char kKey[] = "Software\\Wine\\WineBrowser";
    void SetUp() override {
        // A log left by an earlier run could otherwise satisfy Recorded() before the browser has
        // started.
        DeleteFileA(RECORD_BROWSER_LOG);
        HKEY key;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        char old[1024] = {};
        // One byte is held back so that the zero-filled buffer stays terminated even if the stored
        // value has no terminator of its own.
        DWORD size = sizeof(old) - 1;
        // Remembers whether the value was there at all, since TearDown must delete a value that
        // did not exist before instead of writing back an empty one.
        hadOld_ =
            RegQueryValueExA(key, "Browsers", nullptr, nullptr, reinterpret_cast<BYTE*>(old), &size) == ERROR_SUCCESS;
        old_ = old;
        // sizeof of the string literal counts the terminating zero, which a REG_SZ value must
        // include; TearDown adds 1 to the string size for the same reason.
        RegSetValueExA(key, "Browsers", 0, REG_SZ, reinterpret_cast<const BYTE*>(RECORD_BROWSER),
                       sizeof(RECORD_BROWSER));
        RegCloseKey(key);
    }
    void TearDown() override {
        HKEY key;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
        if (hadOld_) {
            RegSetValueExA(key, "Browsers", 0, REG_SZ, reinterpret_cast<const BYTE*>(old_.c_str()),
                           static_cast<DWORD>(old_.size() + 1));
        } else {
            RegDeleteValueA(key, "Browsers");
        }
        RegCloseKey(key);
        DeleteFileA(RECORD_BROWSER_LOG);
    }
    // Waits a bounded time for the browser to have been started.
    static std::string Recorded(const std::string& expected) {
        std::string log;
        // The browser runs as a separate process, so its log may appear some time after
        // OpenWebPage returns. The loop looks up to 100 times, 50 ms apart, about 5 seconds in
        // all, then returns whatever was found, so a failed comparison shows what was really
        // recorded.
        for (int i = 0; i < 100; ++i) {
            ByteSet bytes = ReadAll(RECORD_BROWSER_LOG);
            log.assign(bytes.begin(), bytes.end());
            if (log.find(expected) != std::string::npos) break;
            Sleep(50);
        }
        return log;
    }
    bool hadOld_ = false;
    std::string old_;
};

TEST_F(OpenWebPageTest, WebAddressGoesToTheBrowser) {
    // The query holds "?" and "&", which a command line could split or cut off if the address were
    // passed on carelessly.
    std::string address = Url("/qfa/update.html?from=V11&x=1");
    OpenWebPage(address);
    // The comparison covers the whole log, so the address must arrive unchanged and just once, as
    // a single line.
    EXPECT_EQ(Recorded(address), address + "\n");
}

}  // namespace
