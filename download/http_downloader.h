// The downloader: fetches a URL into a local file through WinINet.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "runtime/text.h"

enum DownloadResult : int32_t {
    Succeeded = 0,
    Paused = 1,
    ConnectionFailed = -1,
    UrlFailed = -2,
    LocalFileFailed = -3,
    ReadFailed = -4,
};

// The message that goes with a result ("下载成功" ...).
TextValue DownloadResultMessage(DownloadResult result);

// Called after every chunk written, through CallWindowProcA, so it has the
// window procedure's shape: four 32-bit values and a 32-bit result. A text
// pointer is null for an empty text and valid only during the call.
using DownloadProgressProc = int32_t(WINAPI*)(const char* totalText, const char* receivedText, int32_t elapsedMs,
                                              const char* fetchedText);

class HttpDownloader {
public:
    HttpDownloader() = default;

    // Virtual operations in this slot order: Destroy, Clone, Download, Stop.
    virtual void Destroy();
    // A second object with the same value of running; the caller owns it
    // (Destroy, then FreeMemory).
    virtual HttpDownloader* Clone();
    // A body that does not begin with leadingBytes (when given) is not the
    // file asked for: UrlFailed, and the local file stays as it was.
    virtual DownloadResult Download(const TextValue& url, const TextValue& localPath,
                                    DownloadProgressProc onProgress = nullptr,
                                    std::optional<int64_t> resumeOffset = std::nullopt,
                                    TextValue* resultMessage = nullptr, std::string_view leadingBytes = {});
    virtual void Stop();

    // 1 from the first read of a download until the next Stop.
    int32_t running = 0;

protected:
    ~HttpDownloader() = default;  // objects end through Destroy

private:
    // Everything of Download up to the closing of its handles. partPath
    // receives the temporary file that the body went into, if one was made.
    DownloadResult Transfer(const TextValue& url, const TextValue& localPath, DownloadProgressProc onProgress,
                            int64_t resumeOffset, std::string_view leadingBytes, TextValue& partPath);
};

// Milliseconds from startTick to nowTick in 32-bit wrap-around arithmetic;
// 10 when they are equal, so a progress routine never sees 0.
int32_t DownloadElapsedMs(int32_t startTick, int32_t nowTick);

// Answers the Content-Length that the server announces for url; 0 when none.
int64_t QueryContentLength(const TextValue& url);
