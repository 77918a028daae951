#include "runtime/zip_unit.h"

#include <minizip/ioapi.h>  // declares the file-function tables that iowin32.h fills
#include <minizip/iowin32.h>
#include <minizip/unzip.h>
#include <windows.h>

#include <string>
#include <vector>

#include "runtime/program.h"
#include "runtime/units.h"

namespace {

constexpr uLong kUtf8NameFlag = 1u << 11;

class ZipArchive {
public:
    explicit ZipArchive(unzFile file) : file_(file) {}
    ~ZipArchive() {
        if (file_) unzClose(file_);
    }
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;
    unzFile get() const { return file_; }
    unzFile release() {
        unzFile file = file_;
        file_ = nullptr;
        return file;
    }

private:
    unzFile file_;
};

class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    ~FileHandle() {
        if (valid()) CloseHandle(handle_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE get() const { return handle_; }
    HANDLE release() {
        HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return handle;
    }

private:
    HANDLE handle_;
};

std::wstring Widen(const std::string& text, UINT codePage) {
    if (text.empty()) return {};
    int n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

std::wstring FullPath(const std::wstring& path) {
    DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0) return {};
    std::wstring full(n, L'\0');
    n = GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
    full.resize(n);
    return full;
}

bool StartsWithNoCase(const std::wstring& text, const std::wstring& prefix) {
    return text.size() >= prefix.size() &&
           CompareStringOrdinal(text.data(), static_cast<int>(prefix.size()), prefix.data(),
                                static_cast<int>(prefix.size()), TRUE) == CSTR_EQUAL;
}

// A component of dots and spaces only, other than "." and "..", which Windows
// path normalisation may trim into a relative step.
bool IsDotsAndSpaces(const std::wstring& part) {
    return !part.empty() && part.find_first_not_of(L". ") == std::wstring::npos && part != L"." && part != L"..";
}

// The entry's path below the destination, or empty when the name is unsafe:
// absolute, with a drive or stream colon, climbing out with "..", or with a
// component of dots and spaces. A colon is never part of a plain Windows file name.
std::wstring SafeRelativePath(std::wstring name) {
    for (wchar_t& c : name) {
        if (c == L'/') c = L'\\';
    }
    if (name.empty() || name[0] == L'\\' || name.find(L':') != std::wstring::npos) return {};
    std::vector<std::wstring> parts;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find(L'\\', start);
        if (end == std::wstring::npos) end = name.size();
        std::wstring part = name.substr(start, end - start);
        if (IsDotsAndSpaces(part)) return {};
        if (part == L"..") {
            if (parts.empty()) return {};
            parts.pop_back();
        } else if (!part.empty() && part != L".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::wstring relative;
    for (const std::wstring& part : parts) {
        if (!relative.empty()) relative += L'\\';
        relative += part;
    }
    return relative;
}

// Creates every missing level of a folder path; failures show in the later writes.
void CreateFolderLevels(const std::wstring& folder) {
    for (size_t i = folder.find(L'\\'); i != std::wstring::npos; i = folder.find(L'\\', i + 1)) {
        if (i > 0 && folder[i - 1] != L':' && folder[i - 1] != L'\\')
            CreateDirectoryW(folder.substr(0, i).c_str(), nullptr);
    }
    CreateDirectoryW(folder.c_str(), nullptr);
}

// minizip never looks for the end record at offset 0, so it cannot open an
// archive without entries: recognise that one (the end record alone, with an
// optional comment) here.
bool IsEmptyArchive(const std::wstring& path) {
    FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    unsigned char record[22] = {};
    DWORD read = 0;
    LARGE_INTEGER size = {};
    if (!file.valid() || !GetFileSizeEx(file.get(), &size) ||
        !ReadFile(file.get(), record, sizeof(record), &read, nullptr) || read != sizeof(record)) {
        return false;
    }
    auto field = [&record](int at) { return record[at] | (record[at + 1] << 8); };
    return record[0] == 'P' && record[1] == 'K' && record[2] == 5 && record[3] == 6 && field(8) == 0 &&
           field(10) == 0 && size.QuadPart == static_cast<LONGLONG>(sizeof(record)) + field(20);
}

enum class EntryResult { Done, WriteFailed, ArchiveDamaged };

// Copies the current entry's data into the file; a file left incomplete by
// damaged data is removed.
EntryResult ExtractCurrentEntry(unzFile zip, const std::wstring& path) {
    if (unzOpenCurrentFile(zip) != UNZ_OK) return EntryResult::ArchiveDamaged;
    FileHandle file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        unzCloseCurrentFile(zip);
        return EntryResult::WriteFailed;
    }
    std::vector<char> buffer(64 * 1024);
    EntryResult result = EntryResult::Done;
    for (;;) {
        int n = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (n < 0) {
            result = EntryResult::ArchiveDamaged;
            break;
        }
        if (n == 0) break;
        DWORD written = 0;
        if (!WriteFile(file.get(), buffer.data(), static_cast<DWORD>(n), &written, nullptr) ||
            written != static_cast<DWORD>(n)) {
            result = EntryResult::WriteFailed;
            break;
        }
    }
    // Reports a CRC mismatch once the whole entry has been read.
    if (unzCloseCurrentFile(zip) != UNZ_OK && result == EntryResult::Done) result = EntryResult::ArchiveDamaged;
    if (result == EntryResult::ArchiveDamaged) {
        CloseHandle(file.release());
        DeleteFileW(path.c_str());
    }
    return result;
}

}  // namespace

bool ExtractZipArchive(const TextValue& archivePath, const TextValue& destinationFolder,
                       const UnzipProgressCallback& progress) {
    ShowPendingFrame();
    std::wstring widePath = Widen(archivePath, 936);
    std::wstring destination = FullPath(Widen(destinationFolder, 936));
    if (widePath.empty() || destination.empty()) return false;
    while (destination.size() > 3 && destination.back() == L'\\') destination.pop_back();
    const std::wstring destinationPrefix = destination.back() == L'\\' ? destination : destination + L'\\';

    zlib_filefunc64_def io;
    fill_win32_filefunc64W(&io);
    ZipArchive zip(unzOpen2_64(widePath.c_str(), &io));
    if (!zip.get()) {
        if (!IsEmptyArchive(widePath)) return false;
        CreateFolderLevels(destination);
        if (progress) progress(100);
        return true;
    }
    unz_global_info64 global = {};
    if (unzGetGlobalInfo64(zip.get(), &global) != UNZ_OK) return false;

    CreateFolderLevels(destination);
    bool allWritten = true;
    uint64_t done = 0;
    // minizip reads the end record as an entry when there is none.
    int status = global.number_entry == 0 ? UNZ_END_OF_LIST_OF_FILE : unzGoToFirstFile(zip.get());
    while (status == UNZ_OK) {
        unz_file_info64 info = {};
        if (unzGetCurrentFileInfo64(zip.get(), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
        std::string rawName(info.size_filename, '\0');
        if (unzGetCurrentFileInfo64(zip.get(), &info, rawName.data(), static_cast<uLong>(rawName.size() + 1), nullptr,
                                    0, nullptr, 0) != UNZ_OK) {
            return false;
        }
        std::wstring name = Widen(rawName, (info.flag & kUtf8NameFlag) ? CP_UTF8 : 936);
        bool isFolder = !name.empty() && (name.back() == L'/' || name.back() == L'\\');
        std::wstring relative = SafeRelativePath(name);
        // Normalised the way CreateFileW will see it, so that no spelling of
        // the name reaches outside the destination.
        std::wstring target = relative.empty() ? std::wstring() : FullPath(destinationPrefix + relative);
        if (!target.empty() && StartsWithNoCase(target, destinationPrefix) &&
            target.size() > destinationPrefix.size()) {
            if (isFolder) {
                CreateFolderLevels(target);
            } else {
                CreateFolderLevels(target.substr(0, target.find_last_of(L'\\')));
                EntryResult result = ExtractCurrentEntry(zip.get(), target);
                if (result == EntryResult::ArchiveDamaged) return false;
                if (result == EntryResult::WriteFailed) allWritten = false;
            }
        }
        ++done;
        uint64_t total = global.number_entry > done ? global.number_entry : done;
        if (progress) progress(static_cast<int32_t>(done * 100 / total));
        status = unzGoToNextFile(zip.get());
    }
    if (status != UNZ_END_OF_LIST_OF_FILE) return false;
    if (progress) progress(100);
    return allWritten;
}

bool UnzipToFolder(const TextValue& unitName, const TextValue& archivePath, const TextValue& destinationFolder) {
    return ExtractZipArchive(archivePath, destinationFolder, [&unitName](int32_t percent) {
        RaiseUnitEvent(unitName, ui::Event::UnzipProgress, percent);
    });
}
