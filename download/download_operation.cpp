#include "download/http_downloader.h"

// Placeholder until the download operation lands.
DownloadResult HttpDownloader::Download(const TextValue&, const TextValue&, DownloadProgressProc,
                                        std::optional<int64_t>, TextValue* resultMessage) {
    if (resultMessage) *resultMessage = DownloadResultMessage(UrlFailed);
    return UrlFailed;
}

int64_t QueryContentLength(const TextValue&) { return 0; }
