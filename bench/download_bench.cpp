// Download throughput over loopback: the downloader with the installer's own
// progress handler (pumping messages and moving the ring of the shown start
// window after every read), the downloader without a handler, and a bare loop
// of 10240-byte InternetReadFile calls into a file, alternated in one run.
//
//   download_bench.exe URL [ROUNDS]     (bench/download_bench.sh runs it)
#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "download/http_downloader.h"
#include "installer/globals.h"
#include "installer/handlers.h"
#include "runtime/program.h"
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
            double start = Now();
            if (method == &bare) {
                BareLoop(url, path);
            } else if (method == &probe) {
                QueryContentLength(url);
            } else {
                DownloadProgressProc routine = method == &withHandler  ? OnAvatarPackProgress
                                               : method == &pumpOnly   ? PumpOnly
                                               : method == &writesOnly ? WritesOnly
                                                                       : nullptr;
                DownloadResult result = g_downloader->Download(url, path, routine);
                if (result != Succeeded) std::fprintf(stderr, "%s: result %d\n", method->name, result);
            }
            method->seconds.push_back(Now() - start);
            method->bytes = FileSize(path);
        }
    }
    DeleteFileA(path.c_str());

    std::printf("%d rounds, %lld bytes each; median (best)\n", rounds, static_cast<long long>(bare.bytes));
    double reference = Median(bare.seconds);
    double mib = static_cast<double>(bare.bytes) / (1024.0 * 1024.0);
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
    std::fflush(stdout);
    EndProgram(0);
}
