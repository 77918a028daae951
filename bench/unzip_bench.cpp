// The zip unit's own time on the given archives, each into its own folder
// (bench/unzip_bench.py runs it beside native unzip and clears the folders).
//
//   unzip_bench.exe MODE ARCHIVE DESTINATION [ARCHIVE DESTINATION ...]
//   MODE unit:  ExtractZipArchive with a progress callback that does nothing
//        event: UnzipToFolder on ZIP压缩1 of the shown start window, its
//               UnzipProgress answered by the installer's own handler
//        verify: VerifyZipArchive, which writes nothing (DESTINATION unused)
//        files: no zip at all, the floor of the file work under Wine: the
//               archive's files, unpacked and read into memory beforehand,
//               written with one CreateDirectoryW per folder and
//               CreateFileW (CREATE_NEW), WriteFile, CloseHandle per file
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
#include "support/folder_tree.h"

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

// A folder tree held in memory, parents before children, paths relative to its root.
struct Tree {
    std::vector<std::wstring> folders;
    std::vector<std::pair<std::wstring, std::string>> files;
};

void Load(const std::wstring& root, const std::wstring& relative, Tree& tree) {
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((root + relative + L"*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            tree.folders.push_back(relative + name);
            Load(root, relative + name + L"\\", tree);
        } else {
            HANDLE file = CreateFileW((root + relative + name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
            std::string bytes(found.nFileSizeLow, '\0');
            DWORD read = 0;
            ReadFile(file, bytes.data(), found.nFileSizeLow, &read, nullptr);
            CloseHandle(file);
            tree.files.emplace_back(relative + name, std::move(bytes));
        }
    } while (FindNextFileW(find, &found));
    FindClose(find);
}

std::wstring Wide(const char* text) {
    int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), n);
    wide.resize(static_cast<size_t>(n - 1));
    return wide;
}

// The archive's tree, unpacked by the unit beside the archive and read back.
Tree Unpacked(const std::string& archive) {
    const std::string source = archive + ".files\\";
    Tree tree;
    if (ExtractZipArchive(archive, source, [](int32_t) {})) Load(Wide(source.c_str()), L"", tree);
    DeleteFolderTree(source);
    return tree;
}

bool WriteTree(const Tree& tree, const std::wstring& destination) {
    CreateDirectoryW(destination.substr(0, destination.find_last_of(L'\\', destination.size() - 2)).c_str(), nullptr);
    CreateDirectoryW(destination.c_str(), nullptr);
    for (const std::wstring& folder : tree.folders) CreateDirectoryW((destination + folder).c_str(), nullptr);
    for (const auto& [path, bytes] : tree.files) {
        HANDLE file = CreateFileW((destination + path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        bool ok = file != INVALID_HANDLE_VALUE &&
                  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        CloseHandle(file);
        if (!ok) return false;
    }
    return !tree.files.empty();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc % 2 != 0) {
        std::fprintf(stderr,
                     "usage: unzip_bench.exe unit|event|verify|files ARCHIVE DESTINATION [ARCHIVE DESTINATION ...]\n");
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
    } else if (mode != "unit" && mode != "verify" && mode != "files") {
        std::fprintf(stderr, "unknown mode %s\n", argv[1]);
        return 2;
    }
    std::printf("%s", mode.c_str());
    for (int i = 2; i + 1 < argc; i += 2) {
        Tree tree = mode == "files" ? Unpacked(argv[i]) : Tree{};
        double start = bench::Now();
        bool ok = mode == "files"    ? WriteTree(tree, Wide(argv[i + 1]))
                  : event            ? UnzipToFolder("ZIP压缩1", argv[i], argv[i + 1])
                  : mode == "verify" ? VerifyZipArchive(argv[i])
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
