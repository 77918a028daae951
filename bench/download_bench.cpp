// Download throughput over loopback: the downloader with the installer's own
// progress handler (pumping messages and moving the ring of the shown start
// window after every read), the downloader without a handler, and a bare loop
// of 10240-byte InternetReadFile calls into a file, alternated in one run.
// During the downloads with the installer's handler a second thread posts
// mouse moves to the window, one at a time, and the lag until the window
// procedure gets each is recorded: how responsive the window stays.
//
//   download_bench.exe URL [ROUNDS]     (bench/download_bench.sh runs it)
#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "download/http_downloader.h"
#include "installer/globals.h"
#include "installer/handlers.h"
#include "runtime/program.h"
#include "runtime/test_hooks.h"
#include "runtime/units.h"

namespace {

using bench::BareLoop;
using bench::Median;
using bench::Now;

int64_t FileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

void Nothing(int32_t) {}

// Input lag: one posted mouse move at a time, its time of posting and of
// reaching the window procedure.
std::atomic<double> g_postedAt{0};
std::atomic<double> g_handledAt{0};
std::atomic<bool> g_reading{false};  // the download's first progress report came
WNDPROC g_windowProc = nullptr;

LRESULT CALLBACK TimingWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_MOUSEMOVE && g_postedAt.load() != 0 && g_handledAt.load() == 0) g_handledAt = Now();
    return CallWindowProcW(g_windowProc, hwnd, message, wParam, lParam);
}

struct Lags {
    std::vector<double> readingMs;  // posted during the read loop
    std::vector<double> openingMs;  // posted while Download opened its two requests
};

// Posts mouse moves over an inert spot of the window at uneven moments until
// stop is set; records each lag in milliseconds.
void PostMouseMoves(HWND window, const std::atomic<bool>& stop, Lags& lags) {
    unsigned seed = 12345;
    while (!stop) {
        seed = seed * 1103515245 + 12345;
        Sleep(3 + (seed >> 16) % 15);
        g_handledAt = 0;
        const bool reading = g_reading;
        g_postedAt = Now();
        PostMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(220, 40 + (seed >> 20) % 2));
        while (g_handledAt.load() == 0 && !stop) Sleep(0);
        if (g_handledAt.load() != 0) {
            (reading ? lags.readingMs : lags.openingMs).push_back((g_handledAt.load() - g_postedAt.load()) * 1000.0);
        }
        g_postedAt = 0;
    }
}

int32_t WINAPI InstallerHandler(const char* totalText, const char* receivedText, int32_t elapsedMs,
                                const char* fetchedText) {
    g_reading = true;
    return OnAvatarPackProgress(totalText, receivedText, elapsedMs, fetchedText);
}

// The installer handler's two halves apart, to see where its time goes.
int32_t WINAPI PumpOnly(const char*, const char*, int32_t, const char*) {
    PumpMessages();
    return 0;
}

int32_t WINAPI WritesOnly(const char* totalText, const char* receivedText, int32_t, const char*) {
    int64_t total = ToInt64(TextFromAddress(totalText)), received = ToInt64(TextFromAddress(receivedText));
    SetUnitProperty("进度条EX1", UnitProperty::Position, total ? static_cast<int32_t>(received * 100.0 / total) : 0);
    int32_t shown = GetUnitPropertyInt("进度条EX1", UnitProperty::Position);
    SetUnitProperty("标签_进度", UnitProperty::Text, ToText(ToInt(shown / 3.0)) + "%");
    return 0;
}

// The real window description and units; the start-up sequence is left out.
const HandlerBinding kHandlers[] = {
    {"OnStartWindowCreated", Nothing}, {"QuickInstall", Nothing},       {"CustomInstall", Nothing},
    {"OnRunClick", Nothing},           {"OnExitClick", Nothing},        {"OnCustomLabelClick", Nothing},
    {"OnCustomLabelHover", Nothing},   {"OnBackToQuickClick", Nothing}, {"OnBackLabelHover", Nothing},
    {"OnChooseFolderClick", Nothing},  {"OnUnzipProgress", Nothing},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: download_bench.exe URL [ROUNDS]\n");
        return 2;
    }
    std::string url = argv[1];
    int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::string path = std::string(temp) + "download-bench.bin";

    InitRuntime(kHandlers);
    CreateDownloader();
    LoadStartWindow();
    SetUnitProperty("选择夹EX1", UnitProperty::CurrentPage, 2);  // the ring shows, as during an install
    PumpMessages();
    HWND window = GetWindowHandle();
    g_windowProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(TimingWindowProc)));
    Lags lags;
    int handlerFrames = 0;

    struct Method {
        const char* name;
        std::vector<double> seconds;
        int64_t bytes = 0;
    };
    Method bare{"bare InternetReadFile loop", {}}, withHandler{"Download + installer handler", {}},
        plain{"Download, no handler", {}}, probe{"QueryContentLength alone", {}},
        pumpOnly{"Download + PumpMessages only", {}}, writesOnly{"Download + unit writes only", {}};
    for (int round = 0; round < rounds; ++round) {
        for (Method* method : {&bare, &withHandler, &plain, &probe, &pumpOnly, &writesOnly}) {
            DeleteFileA(path.c_str());
            double start = Now(), end = 0;
            if (method == &bare) {
                BareLoop(url, path);
            } else if (method == &probe) {
                QueryContentLength(url);
            } else {
                DownloadProgressProc routine = method == &withHandler  ? InstallerHandler
                                               : method == &pumpOnly   ? PumpOnly
                                               : method == &writesOnly ? WritesOnly
                                                                       : nullptr;
                std::atomic<bool> stop{false};
                std::thread input;
                const int framesBefore = StartWindowForTest()->FramesDrawn();
                g_reading = false;
                if (method == &withHandler)
                    input = std::thread(PostMouseMoves, window, std::cref(stop), std::ref(lags));
                DownloadResult result = g_downloader->Download(url, path, routine);
                end = Now();
                stop = true;
                if (input.joinable()) input.join();
                if (method == &withHandler) handlerFrames += StartWindowForTest()->FramesDrawn() - framesBefore;
                MSG msg;  // a move posted at the end is not left for the next method
                while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
                if (result != Succeeded) std::fprintf(stderr, "%s: result %d\n", method->name, result);
            }
            method->seconds.push_back((end ? end : Now()) - start);
            method->bytes = FileSize(path);
        }
    }
    DeleteFileA(path.c_str());

    std::printf("%d rounds, %lld bytes each; median (best)\n", rounds, static_cast<long long>(bare.bytes));
    double reference = Median(bare.seconds);
    double mib = static_cast<double>(bare.bytes) / (1024.0 * 1024.0);
    double chunks = static_cast<double>(bare.bytes) / 10240.0;
    for (const Method* method : {&bare, &withHandler, &plain, &probe, &pumpOnly, &writesOnly}) {
        double median = Median(method->seconds);
        double best = *std::min_element(method->seconds.begin(), method->seconds.end());
        if (method == &probe) {
            std::printf("  %-30s %7.3f s (%7.3f s)\n", method->name, median, best);
        } else {
            std::printf("  %-30s %7.3f s (%7.3f s)  %7.1f MiB/s  x%.3f of the bare loop\n", method->name, median, best,
                        mib / median, median / reference);
        }
    }
    const double handlerCost = (Median(withHandler.seconds) - Median(plain.seconds)) / chunks * 1e6;
    std::printf(
        "installer handler per 10240-byte chunk: %.1f us over Download without it, %.1f us over the bare loop;"
        " %.0f frames a download\n",
        handlerCost, (Median(withHandler.seconds) - reference) / chunks * 1e6,
        static_cast<double>(handlerFrames) / rounds);
    for (auto [what, ms] : {std::pair{"in the read loop", &lags.readingMs}, {"while opening", &lags.openingMs}}) {
        if (ms->empty()) continue;
        std::sort(ms->begin(), ms->end());
        std::printf(
            "input lag during Download + installer handler, %s: %zu posted mouse moves, median %.2f ms, "
            "90th percentile %.2f ms, worst %.2f ms\n",
            what, ms->size(), (*ms)[ms->size() / 2], (*ms)[ms->size() * 9 / 10], ms->back());
    }
    std::printf("ratios to the bare loop: handler x%.3f, no handler x%.3f\n", Median(withHandler.seconds) / reference,
                Median(plain.seconds) / reference);
    std::fflush(stdout);
    EndProgram(0);
}
