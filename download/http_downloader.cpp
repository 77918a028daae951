/*
 * Gives the downloader its lifetime, stop flag and result texts; running is the only state an
 * object carries.
 */
#include "download/http_downloader.h"

#include <new>

#include "runtime/program.h"

// A value outside the enum falls through the switch and gives an empty text.
TextValue DownloadResultMessage(DownloadResult result) {
    switch (result) {
        case Succeeded: return "下载成功";
        case Paused: return "下载已暂停";
        case ConnectionFailed: return "网络连接错误";
        case UrlFailed: return "不能打开该URL";
        case LocalFileFailed: return "不能打开本地文件";
        case ReadFailed: return "读文件出错";
    }
    return {};
}

void HttpDownloader::Destroy() {
    // The object holds nothing between calls; its memory is freed by the owner.
    this->~HttpDownloader();
}

HttpDownloader* HttpDownloader::Clone() {
    auto* copy = new (AllocMemory(sizeof(HttpDownloader))) HttpDownloader();
    // The constructor leaves running at 0, so the flag has to be carried over by hand.
    copy->running = running;
    return copy;
}

void HttpDownloader::Stop() { running = 0; }
