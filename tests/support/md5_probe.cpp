// Writes Md5Hex of "abc" with each combination of its flags, one per line,
// into the file named on its command line. support_md5_hex_test runs it with
// and without the CryptoAPI's provider DLL.
#include <cstdio>

#include "support/md5_hex.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    FILE* out = std::fopen(argv[1], "wb");
    if (!out) return 3;
    const ByteSet abc = TextToBytes("abc");
    for (int flags = 0; flags < 4; ++flags) {
        std::fprintf(out, "[%s]\n", Md5Hex(abc, flags & 1, flags & 2).c_str());
    }
    std::fclose(out);
    return 0;
}
