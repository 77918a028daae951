#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <string>

#include "download/http_downloader.h"
#include "download/socket_snapshot.h"
#include "runtime/files.h"
#include "runtime/http_request.h"
#include "runtime/program.h"

namespace {

constexpr int32_t kReadSize = 10240;
constexpr DWORD kDownloadFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE;

// Owner of one runtime file number.
class LocalFile {
public:
    explicit LocalFile(int32_t number) : number_(number) {}
    LocalFile(const LocalFile&) = delete;
    LocalFile& operator=(const LocalFile&) = delete;
    ~LocalFile() {
        if (number_) FileClose(number_);
    }
    int32_t get() const { return number_; }

private:
    int32_t number_;
};

}  // namespace

int32_t DownloadElapsedMs(int32_t startTick, int32_t nowTick) {
    auto elapsed = static_cast<int32_t>(static_cast<uint32_t>(nowTick) - static_cast<uint32_t>(startTick));
    return elapsed == 0 ? 10 : elapsed;
}

DownloadResult HttpDownloader::Download(const TextValue& url, const TextValue& localPath,
                                        DownloadProgressProc onProgress, std::optional<int64_t> resumeOffset,
                                        TextValue* resultMessage, std::string_view leadingBytes) {
    ShowPendingFrame();
    TextValue partPath;
    DownloadResult result = Transfer(url, localPath, onProgress, resumeOffset.value_or(0), leadingBytes, partPath);
    // A whole file replaces the local one only now; anything less leaves it as it was.
    if (!partPath.empty()) {
        if (result == Succeeded && !MoveFileExA(partPath.c_str(), localPath.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            result = LocalFileFailed;
        }
        if (result != Succeeded) RemoveFile(partPath);
    }
    if (resultMessage) *resultMessage = DownloadResultMessage(result);
    return result;
}

DownloadResult HttpDownloader::Transfer(const TextValue& url, const TextValue& localPath,
                                        DownloadProgressProc onProgress, int64_t resumeOffset,
                                        std::string_view leadingBytes, TextValue& partPath) {
    DWORD connection = 0;
    InternetGetConnectedState(&connection, 0);
    TextValue agent = "Agent" + ToText(TickCount());
    DWORD access = (connection & INTERNET_CONNECTION_PROXY) ? INTERNET_OPEN_TYPE_PRECONFIG
                                                            : INTERNET_OPEN_TYPE_PRECONFIG_WITH_NO_AUTOPROXY;
    // Declared in opening order, so they close as file, request, session.
    InternetHandle session(InternetOpenA(agent.c_str(), access, nullptr, nullptr, 0));
    if (!session) return ConnectionFailed;

    bool resuming = resumeOffset > 0;
    TextValue headers = resuming ? "\r\nRange:bytes=" + ToText(resumeOffset) + "-" : TextValue();
    ByteSet buffer = MakeZeroBytes(kReadSize);
    HttpRequestOptions options;
    options.flags = kDownloadFlags;
    options.headers = headers;
    HttpRequest opened = OpenHttpRequest(session.get(), url, options);
    if (!opened) return UrlFailed;
    const InternetHandle& request = opened.request;

    // An error page is not the file. A server that ignored the Range sends the
    // whole file, which is then written from the start.
    DWORD status = HttpStatusOf(request.get());
    if (status == HTTP_STATUS_OK) {
        resuming = false;
    } else if (!(resuming && status == HTTP_STATUS_PARTIAL_CONTENT)) {
        return UrlFailed;
    }
    int64_t offset = resuming ? resumeOffset : 0;
    int64_t announced = AnnouncedContentLength(request.get());

    int32_t fileNumber = 0;
    if (resuming) {
        fileNumber = FileOpen(localPath, FileExists(localPath) ? 5 : 4);
        if (fileNumber) FileSeekEnd(fileNumber);
    } else {
        partPath = MakeTempFileBeside(localPath);
        if (!partPath.empty()) fileNumber = FileOpen(partPath, 4);
    }
    LocalFile file(fileNumber);
    if (!file.get()) return LocalFileFailed;
    int64_t received = offset;

    int64_t total = QueryContentLength(url);
    int32_t start = TickCount();
    std::string leading;  // the body's first bytes, while fewer than leadingBytes have come
    running = 1;
    while (running) {
        DWORD n = 0;
        if (!InternetReadFile(request.get(), buffer.data(), kReadSize, &n)) return ReadFailed;
        if (n == 0) break;
        if (leading.size() < leadingBytes.size()) {
            leading.append(reinterpret_cast<const char*>(buffer.data()),
                           std::min<size_t>(n, leadingBytes.size() - leading.size()));
            if (leadingBytes.compare(0, leading.size(), leading) != 0) return UrlFailed;
        }
        FileWrite(file.get(), BytesLeft(buffer, static_cast<int32_t>(n)));
        received += n;
        int32_t elapsed = DownloadElapsedMs(start, TickCount());
        int64_t fetched = received - offset;
        if (onProgress) {
            TextValue totalText = ToText(total), receivedText = ToText(received), fetchedText = ToText(fetched);
            // Through void (*)(): the routine has the window procedure's shape, not its type.
            CallWindowProcA(reinterpret_cast<WNDPROC>(reinterpret_cast<void (*)()>(onProgress)),
                            reinterpret_cast<HWND>(const_cast<char*>(DataAddressOf(totalText))),
                            static_cast<UINT>(reinterpret_cast<uintptr_t>(DataAddressOf(receivedText))),
                            static_cast<WPARAM>(elapsed), reinterpret_cast<LPARAM>(DataAddressOf(fetchedText)));
        }
    }
    if (!running) return Paused;
    // A cut connection reads as a normal end: only the count tells. Without a
    // length of its own (a chunked body, say) the probe's length is the measure.
    if (announced >= 0 ? received - offset < announced : total > 0 && received < total) return ReadFailed;
    if (leading.size() < leadingBytes.size()) return UrlFailed;
    return Succeeded;
}

int64_t QueryContentLength(const TextValue& url) {
    ShowPendingFrame();
    InternetHandle session(InternetOpenA("", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!session) return 0;
    // Idle connections kept for reuse are let go first, so that the probe
    // opens a connection of its own (see below).
    InternetSetOptionA(nullptr, INTERNET_OPTION_SETTINGS_CHANGED, nullptr, 0);
    SocketSnapshot before;
    HttpRequestOptions options;
    options.flags = INTERNET_FLAG_RELOAD;
    HttpRequest opened = OpenHttpRequest(session.get(), url, options);
    if (!opened) return 0;
    InternetHandle& request = opened.request;
    char probe[1] = {};
    DWORD size = 0;
    HttpQueryInfoA(request.get(), HTTP_QUERY_CONTENT_LENGTH, probe, &size, nullptr);
    TextValue buffer = TextOfSpaces(static_cast<int32_t>(size));
    HttpQueryInfoA(request.get(), HTTP_QUERY_CONTENT_LENGTH, buffer.data(), &size, nullptr);
    // Wine's WinINet reads the whole unread body of a request, 1 KiB at a time,
    // when its handle closes, to keep the connection for reuse: a second
    // transfer of every file. The probe's body is never used, so its
    // connection is given up instead.
    before.ShutDownNewSockets();
    request.reset();
    opened.connection.reset();
    session.reset();
    return ToInt64(buffer);
}
