// The download floor of the whole-install benchmark: each URL fetched once
// with the bare 10240-byte InternetReadFile loop into a temporary file.
//
//   bare_fetch_bench.exe URL [URL ...]
// Prints the seconds and bytes of each URL, one line each.
#include <windows.h>

#include <cstdio>
#include <string>

#include "bench/bench_support.h"

int main(int argc, char** argv) {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string path = std::string(temp) + "bare-fetch-bench.bin";
    for (int i = 1; i < argc; ++i) {
        double start = bench::Now();
        long long bytes = bench::BareLoop(argv[i], path);
        std::printf("%.4f %lld %s\n", bench::Now() - start, bytes, argv[i]);
    }
    DeleteFileA(path.c_str());
    std::fflush(stdout);
    return 0;
}
