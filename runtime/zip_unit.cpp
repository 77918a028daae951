#include "runtime/zip_unit.h"

#include <minizip/ioapi.h>  // declares the file-function tables that iowin32.h fills
#include <minizip/iowin32.h>
#include <minizip/unzip.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "runtime/program.h"
#include "runtime/units.h"

namespace {

constexpr uLong kUtf8NameFlag = 1u << 11;
constexpr size_t kDataBufferSize = 256 * 1024;

class ZipArchive {
public:
    explicit ZipArchive(unzFile file) : file_(file) {}
    ~ZipArchive() {
        if (file_) unzClose(file_);
    }
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;
    unzFile get() const { return file_; }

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

// The archive mapped into memory for minizip. Its header fields are read a
// byte or two per call; through ReadFile every call is a trip into Wine's
// file layer, several hundred per entry.
struct MappedArchive {
    HANDLE file = INVALID_HANDLE_VALUE;
    HANDLE mapping = nullptr;
    const unsigned char* data = nullptr;
    ZPOS64_T size = 0;
    ZPOS64_T position = 0;
};

void CloseMapped(MappedArchive* archive) {
    if (archive->data) UnmapViewOfFile(archive->data);
    if (archive->mapping) CloseHandle(archive->mapping);
    if (archive->file != INVALID_HANDLE_VALUE) CloseHandle(archive->file);
    delete archive;
}

voidpf ZCALLBACK OpenMappedArchive(voidpf, const void* path, int mode) {
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
    auto* archive = new MappedArchive;
    archive->file = CreateFileW(static_cast<const wchar_t*>(path), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    LARGE_INTEGER size = {};
    if (archive->file != INVALID_HANDLE_VALUE && GetFileSizeEx(archive->file, &size) && size.QuadPart > 0) {
        archive->size = static_cast<ZPOS64_T>(size.QuadPart);
        archive->mapping = CreateFileMappingW(archive->file, nullptr, PAGE_READONLY, 0, 0, nullptr);
        if (archive->mapping)
            archive->data = static_cast<const unsigned char*>(MapViewOfFile(archive->mapping, FILE_MAP_READ, 0, 0, 0));
    }
    if (!archive->data) {
        CloseMapped(archive);
        return nullptr;
    }
    return archive;
}

uLong ZCALLBACK ReadMappedArchive(voidpf, voidpf stream, void* buffer, uLong size) {
    auto* archive = static_cast<MappedArchive*>(stream);
    if (archive->position >= archive->size) return 0;
    ZPOS64_T n = archive->size - archive->position < size ? archive->size - archive->position : size;
    std::memcpy(buffer, archive->data + archive->position, static_cast<size_t>(n));
    archive->position += n;
    return static_cast<uLong>(n);
}

uLong ZCALLBACK WriteMappedArchive(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK TellMappedArchive(voidpf, voidpf stream) { return static_cast<MappedArchive*>(stream)->position; }

long ZCALLBACK SeekMappedArchive(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* archive = static_cast<MappedArchive*>(stream);
    switch (origin) {
        case ZLIB_FILEFUNC_SEEK_SET:
            archive->position = offset;
            return 0;
        case ZLIB_FILEFUNC_SEEK_CUR:
            archive->position += offset;
            return 0;
        case ZLIB_FILEFUNC_SEEK_END:
            archive->position = archive->size + offset;
            return 0;
    }
    return -1;
}

int ZCALLBACK CloseMappedArchive(voidpf, voidpf stream) {
    CloseMapped(static_cast<MappedArchive*>(stream));
    return 0;
}

int ZCALLBACK MappedArchiveError(voidpf, voidpf) { return 0; }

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

// The entry's path below the destination (empty for the destination itself);
// false when the name is unsafe: absolute, with a drive or stream colon,
// climbing out with "..", or with a component of dots and spaces. A colon is
// never part of a plain Windows file name.
bool SafeRelativePath(std::wstring name, std::wstring& relative) {
    for (wchar_t& c : name) {
        if (c == L'/') c = L'\\';
    }
    if (name.empty() || name[0] == L'\\' || name.find(L':') != std::wstring::npos) return false;
    std::vector<std::wstring> parts;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find(L'\\', start);
        if (end == std::wstring::npos) end = name.size();
        std::wstring part = name.substr(start, end - start);
        if (IsDotsAndSpaces(part)) return false;
        if (part == L"..") {
            if (parts.empty()) return false;
            parts.pop_back();
        } else if (!part.empty() && part != L".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    relative.clear();
    for (const std::wstring& part : parts) {
        if (!relative.empty()) relative += L'\\';
        relative += part;
    }
    return true;
}

// Where an entry lands: its full path below the destination prefix, empty
// when it names the destination itself; false when the entry would land
// outside. The path is normalised the way CreateFileW will see it, so that no
// spelling (a device name, trailing dots) reaches elsewhere.
bool EntryTarget(const std::wstring& destinationPrefix, const std::wstring& name, std::wstring& target) {
    std::wstring relative;
    if (!SafeRelativePath(name, relative)) return false;
    target.clear();
    if (relative.empty()) return true;
    target = FullPath(destinationPrefix + relative);
    if (!StartsWithNoCase(target, destinationPrefix)) return false;
    if (target.size() == destinationPrefix.size()) target.clear();
    return true;
}

// Creates every missing level of a folder path, each level asked of Windows
// once per archive; failures show in the later writes.
class FolderMaker {
public:
    void Make(const std::wstring& folder) {
        if (!made_.insert(folder).second) return;
        size_t slash = folder.find_last_of(L'\\');
        if (slash != std::wstring::npos && slash > 0 && folder[slash - 1] != L':' && folder[slash - 1] != L'\\')
            Make(folder.substr(0, slash));
        CreateDirectoryW(folder.c_str(), nullptr);
    }

private:
    std::unordered_set<std::wstring> made_;
};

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

// Mapped when it can be, through ReadFile otherwise (an archive too large for
// the address space).
unzFile OpenArchive(const std::wstring& path) {
    zlib_filefunc64_def io = {OpenMappedArchive, ReadMappedArchive,  WriteMappedArchive, TellMappedArchive,
                              SeekMappedArchive, CloseMappedArchive, MappedArchiveError, nullptr};
    if (unzFile zip = unzOpen2_64(path.c_str(), &io)) return zip;
    fill_win32_filefunc64W(&io);
    return unzOpen2_64(path.c_str(), &io);
}

struct EntryInfo {
    std::wstring name;
    bool isFolder = false;
    uint64_t size = 0;
};

// Visits every entry in order with its name and size; false when the
// directory is damaged or the visitor stops the walk.
template <typename Visit>
bool ForEachEntry(unzFile zip, uint64_t count, Visit&& visit) {
    // minizip reads the end record as an entry when there is none.
    int status = count == 0 ? UNZ_END_OF_LIST_OF_FILE : unzGoToFirstFile(zip);
    std::vector<char> rawName(0x10000);  // room for the longest name the format can hold
    EntryInfo entry;
    while (status == UNZ_OK) {
        unz_file_info64 info = {};
        if (unzGetCurrentFileInfo64(zip, &info, rawName.data(), static_cast<uLong>(rawName.size()), nullptr, 0, nullptr,
                                    0) != UNZ_OK) {
            return false;
        }
        entry.name =
            Widen(std::string(rawName.data(), info.size_filename), (info.flag & kUtf8NameFlag) ? CP_UTF8 : 936);
        entry.isFolder = !entry.name.empty() && (entry.name.back() == L'/' || entry.name.back() == L'\\');
        entry.size = info.uncompressed_size;
        if (!visit(entry)) return false;
        status = unzGoToNextFile(zip);
    }
    return status == UNZ_END_OF_LIST_OF_FILE;
}

enum class EntryResult { Done, WriteFailed, ArchiveDamaged };

// Reads the opened current entry's data through and closes it, handing each
// piece to write (which returns false when it cannot take it). Damaged data,
// a CRC mismatch or a size other than the directory's make the entry damaged.
template <typename Write>
EntryResult ReadOpenedEntry(unzFile zip, uint64_t size, std::vector<char>& buffer, Write&& write) {
    EntryResult result = EntryResult::Done;
    uint64_t total = 0;
    for (;;) {
        int n = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (n < 0) {
            result = EntryResult::ArchiveDamaged;
            break;
        }
        if (n == 0) break;
        total += static_cast<uint64_t>(n);
        if (!write(buffer.data(), static_cast<DWORD>(n))) {
            result = EntryResult::WriteFailed;
            break;
        }
    }
    // minizip compares the CRC only once every byte the directory announces
    // has been read: a stream that ends early passes unless counted here.
    if (result == EntryResult::Done && total != size) result = EntryResult::ArchiveDamaged;
    if (unzCloseCurrentFile(zip) != UNZ_OK && result == EntryResult::Done) result = EntryResult::ArchiveDamaged;
    return result;
}

// The entry's file, created or truncated. Under Wine CREATE_ALWAYS costs
// about a quarter more than CREATE_NEW for a file that does not exist yet,
// which is most of them; an existing one is still replaced by CREATE_ALWAYS
// (rewriting it in place waits on its pages when they are still being written back).
HANDLE OpenEntryFile(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
    return CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Copies the current entry's data into the file; a file left incomplete by
// damaged data is removed. An entry whose header is damaged leaves the file
// as it was.
EntryResult ExtractCurrentEntry(unzFile zip, const EntryInfo& entry, const std::wstring& path,
                                std::vector<char>& buffer) {
    if (unzOpenCurrentFile(zip) != UNZ_OK) return EntryResult::ArchiveDamaged;
    FileHandle file(OpenEntryFile(path));
    if (!file.valid()) {
        unzCloseCurrentFile(zip);
        return EntryResult::WriteFailed;
    }
    EntryResult result = ReadOpenedEntry(zip, entry.size, buffer, [&file](const char* data, DWORD n) {
        DWORD written = 0;
        return WriteFile(file.get(), data, n, &written, nullptr) && written == n;
    });
    if (result == EntryResult::ArchiveDamaged) {
        CloseHandle(file.release());
        DeleteFileW(path.c_str());
    }
    return result;
}

// The opened archive and its entry count; false when it cannot be opened.
// An archive without entries opens with no handle.
bool OpenWhole(const std::wstring& path, ZipArchive& zip, uint64_t& count) {
    count = 0;
    if (!zip.get()) return IsEmptyArchive(path);
    unz_global_info64 global = {};
    if (unzGetGlobalInfo64(zip.get(), &global) != UNZ_OK) return false;
    count = global.number_entry;
    return true;
}

// The destination as a full path without a trailing backslash (a root keeps
// its own), and the same ending in one.
bool DestinationPaths(const TextValue& folder, std::wstring& destination, std::wstring& prefix) {
    destination = FullPath(Widen(folder, 936));
    if (destination.empty()) return false;
    while (destination.size() > 3 && destination.back() == L'\\') destination.pop_back();
    prefix = destination.back() == L'\\' ? destination : destination + L'\\';
    return true;
}

}  // namespace

bool ExtractZipArchive(const TextValue& archivePath, const TextValue& destinationFolder,
                       const UnzipProgressCallback& progress) {
    ShowPendingFrame();
    std::wstring widePath = Widen(archivePath, 936);
    std::wstring destination, destinationPrefix;
    if (widePath.empty() || !DestinationPaths(destinationFolder, destination, destinationPrefix)) return false;
    ZipArchive zip(OpenArchive(widePath));
    uint64_t count = 0;
    if (!OpenWhole(widePath, zip, count)) return false;

    // Every name is checked before anything is written: an archive that
    // would reach outside the destination leaves it untouched.
    std::vector<std::wstring> targets;
    targets.reserve(static_cast<size_t>(count));
    if (zip.get() && !ForEachEntry(zip.get(), count, [&](const EntryInfo& entry) {
            targets.emplace_back();
            return EntryTarget(destinationPrefix, entry.name, targets.back());
        })) {
        return false;
    }

    FolderMaker folders;
    folders.Make(destination);
    bool allWritten = true;
    uint64_t done = 0;
    std::vector<char> buffer(kDataBufferSize);
    // Damaged data ends the walk; what was extracted before stays.
    if (zip.get() && !ForEachEntry(zip.get(), count, [&](const EntryInfo& entry) {
            if (done >= targets.size()) return false;
            const std::wstring& target = targets[static_cast<size_t>(done)];
            if (!target.empty()) {
                if (entry.isFolder) {
                    folders.Make(target);
                } else {
                    folders.Make(target.substr(0, target.find_last_of(L'\\')));
                    EntryResult result = ExtractCurrentEntry(zip.get(), entry, target, buffer);
                    if (result == EntryResult::ArchiveDamaged) return false;
                    if (result == EntryResult::WriteFailed) allWritten = false;
                }
            }
            ++done;
            uint64_t total = count > done ? count : done;
            if (progress) progress(static_cast<int32_t>(done * 100 / total));
            return true;
        })) {
        return false;
    }
    if (progress) progress(100);
    return allWritten;
}

bool UnzipToFolder(const TextValue& unitName, const TextValue& archivePath, const TextValue& destinationFolder) {
    return ExtractZipArchive(archivePath, destinationFolder, [&unitName](int32_t percent) {
        RaiseUnitEvent(unitName, ui::Event::UnzipProgress, percent);
    });
}

bool VerifyZipArchive(const TextValue& archivePath) {
    std::wstring widePath = Widen(archivePath, 936);
    if (widePath.empty()) return false;
    ZipArchive zip(OpenArchive(widePath));
    uint64_t count = 0;
    if (!OpenWhole(widePath, zip, count)) return false;
    if (!zip.get()) return true;
    // Whether a name stays inside does not depend on where it is unpacked;
    // the archive's own folder stands for the destination.
    std::wstring folder = FullPath(widePath);
    folder.resize(folder.find_last_of(L'\\') + 1);
    std::vector<char> buffer(kDataBufferSize);
    std::wstring target;
    return ForEachEntry(zip.get(), count, [&](const EntryInfo& entry) {
        return EntryTarget(folder, entry.name, target) && unzOpenCurrentFile(zip.get()) == UNZ_OK &&
               ReadOpenedEntry(zip.get(), entry.size, buffer, [](const char*, DWORD) { return true; }) ==
                   EntryResult::Done;
    });
}
