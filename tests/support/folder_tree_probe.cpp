// Runs one folder-tree routine on each path given, for the drivers that watch
// from outside Wine (link trees made on the Unix side, Wine's file traces).
//
//   folder_tree_probe.exe create|delete|empty PATH...
// Prints one line per path: the routine's result ("-" for EmptyDirectory).
#include <cstdio>
#include <cstring>

#include "support/folder_tree.h"
#include "support/module_startup.h"

int main(int argc, char** argv) {
    InitMainModule();
    InitUtilityModule();
    if (argc < 3) return 2;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[1], "create") == 0) {
            std::printf("%d\n", CreateFolderTree(argv[i]));
        } else if (std::strcmp(argv[1], "delete") == 0) {
            std::printf("%d\n", DeleteFolderTree(argv[i]));
        } else if (std::strcmp(argv[1], "empty") == 0) {
            EmptyDirectory(argv[i]);
            std::printf("-\n");
        } else {
            return 2;
        }
    }
    return 0;
}
