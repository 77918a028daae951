// The zip unit's own time on the given archives, each into its own folder
// (bench/unzip_bench.py runs it beside native unzip and clears the folders).
//
//   unzip_bench.exe MODE ARCHIVE DESTINATION [ARCHIVE DESTINATION ...]
//   MODE unit:  ExtractZipArchive with a progress callback that does nothing
//        event: UnzipToFolder on ZIP压缩1 of the shown start window, its
//               UnzipProgress answered by the installer's own handler
// Prints "MODE" and the seconds of each archive, and "failed" for an archive
// that did not unpack.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "installer/handlers.h"
#include "runtime/program.h"
#include "runtime/units.h"
#include "runtime/zip_unit.h"

namespace {

void Nothing(int32_t) {}

constexpr int32_t kInstallingPage = 2;

// The installer's bindings without its start-up sequence.
std::vector<HandlerBinding> HandlersWithoutStartUp() {
    std::vector<HandlerBinding> handlers(InstallerHandlers().begin(), InstallerHandlers().end());
    for (HandlerBinding& binding : handlers) {
        if (std::string(binding.name) == "OnStartWindowCreated") binding.proc = Nothing;
    }
    return handlers;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc % 2 != 0) {
        std::fprintf(stderr, "usage: unzip_bench.exe unit|event ARCHIVE DESTINATION [ARCHIVE DESTINATION ...]\n");
        return 2;
    }
    const std::string mode = argv[1];
    const bool event = mode == "event";
    if (event) {
        std::vector<HandlerBinding> handlers = HandlersWithoutStartUp();
        InitRuntime(handlers);
        LoadStartWindow();
        SetUnitProperty("选择夹EX1", UnitProperty::CurrentPage, kInstallingPage);
        PumpMessages();
    } else if (mode != "unit") {
        std::fprintf(stderr, "unknown mode %s\n", argv[1]);
        return 2;
    }
    std::printf("%s", mode.c_str());
    for (int i = 2; i + 1 < argc; i += 2) {
        double start = bench::Now();
        bool ok = event ? UnzipToFolder("ZIP压缩1", argv[i], argv[i + 1])
                        : ExtractZipArchive(argv[i], argv[i + 1], [](int32_t) {});
        double seconds = bench::Now() - start;
        if (ok) {
            std::printf(" %.4f", seconds);
        } else {
            std::printf(" failed");
        }
    }
    std::printf("\n");
    std::fflush(stdout);
    if (event) EndProgram(0);
    return 0;
}
