/*
 * Keeps a table of open handles behind small file numbers and builds whole-file operations on it.
 * FileOpen hands out a number, the other calls look it up through HandleOf, and FileClose frees
 * the slot. Replacement goes through a temporary file, so the target changes only after a complete
 * write. The table has no lock, so callers must not use it from several threads at once.
 */
#include "runtime/files.h"

#include <windows.h>

#include <vector>

namespace {

// File number n is slot n - 1; a closed slot holds INVALID_HANDLE_VALUE and is reused.
std::vector<HANDLE>& OpenFiles() {
    static std::vector<HANDLE> files;
    return files;
}

HANDLE HandleOf(int32_t file) {
    auto& files = OpenFiles();
    // Zero must be refused here: it would pass the size test and index before the first slot.
    if (file <= 0 || static_cast<size_t>(file) > files.size()) return INVALID_HANDLE_VALUE;
    return files[static_cast<size_t>(file) - 1];
}

bool WriteAll(HANDLE handle, const uint8_t* data, size_t size) {
    while (size > 0) {
        // WriteFile takes a 32-bit count, so large data goes out in pieces of at most 1 GiB; 2.5
        // GiB takes at least three calls.
        DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        DWORD written = 0;
        // A successful call that wrote nothing counts as failure, or the loop would never end.
        if (!WriteFile(handle, data, chunk, &written, nullptr) || written == 0) return false;
        data += written;
        size -= written;
    }
    return true;
}

}  // namespace

int32_t FileOpen(const TextValue& path, int32_t mode) {
    if ((mode != 4 && mode != 5) || path.empty()) return 0;
    DWORD disposition = mode == 4 ? CREATE_ALWAYS : OPEN_ALWAYS;
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return 0;
    auto& files = OpenFiles();
    // The lowest closed slot is reused, so a number kept after FileClose may later mean another
    // file.
    for (size_t i = 0; i < files.size(); ++i) {
        if (files[i] == INVALID_HANDLE_VALUE) {
            files[i] = handle;
            return static_cast<int32_t>(i + 1);
        }
    }
    files.push_back(handle);
    return static_cast<int32_t>(files.size());
}

void FileClose(int32_t file) {
    HANDLE handle = HandleOf(file);
    if (handle == INVALID_HANDLE_VALUE) return;
    CloseHandle(handle);
    // The slot is marked, not erased, because erasing would shift the numbers of the files after
    // it.
    OpenFiles()[static_cast<size_t>(file) - 1] = INVALID_HANDLE_VALUE;
}

bool FileSeekEnd(int32_t file) {
    HANDLE handle = HandleOf(file);
    LARGE_INTEGER zero = {};
    return handle != INVALID_HANDLE_VALUE && SetFilePointerEx(handle, zero, nullptr, FILE_END);
}

bool FileWrite(int32_t file, const ByteSet& bytes) {
    HANDLE handle = HandleOf(file);
    // Empty bytes succeed without a call to WriteFile.
    return handle != INVALID_HANDLE_VALUE && WriteAll(handle, bytes.data(), bytes.size());
}

bool FileExists(const TextValue& path) {
    if (path.empty()) return false;
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Also false when the folder already exists, so false alone does not mean it is absent.
bool MakeDirectory(const TextValue& path) { return !path.empty() && CreateDirectoryA(path.c_str(), nullptr); }

bool RemoveFile(const TextValue& path) { return !path.empty() && DeleteFileA(path.c_str()); }

bool WriteBytesToFile(const TextValue& path, const ByteSet& bytes) {
    int32_t file = FileOpen(path, 4);
    if (file == 0) return false;
    // The result is held so that the file is closed on failure too; a partly written file stays
    // behind.
    bool written = FileWrite(file, bytes);
    FileClose(file);
    return written;
}

TextValue MakeTempFileBeside(const TextValue& path) {
    // Walk by characters: a GBK trail byte may equal '\\'.
    size_t nameStart = 0;
    for (size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '\\' || path[i] == '/') {
            // For \"D:\\app\\x.dll\" this ends at 7, the index of \"x\".
            nameStart = i + 1;
        } else if (IsDBCSLeadByte(static_cast<BYTE>(path[i])) && i + 1 < path.size()) {
            ++i;
        }
    }
    // True for an empty path and for one ending in a separator.
    if (nameStart == path.size()) return {};
    TextValue folder = nameStart == 0 ? TextValue(".") : path.substr(0, nameStart);
    char temp[MAX_PATH] = {};
    // The 0 makes Windows choose a unique name and create the file, which reserves it.
    if (GetTempFileNameA(folder.c_str(), "dl", 0, temp) == 0) return {};
    return temp;
}

bool ReplaceFileWithBytes(const TextValue& path, const ByteSet& bytes) {
    TextValue temp = MakeTempFileBeside(path);
    if (temp.empty()) return false;
    // Both names share a folder, so the move is normally a rename within one volume.
    if (WriteBytesToFile(temp, bytes) && MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING))
        return true;
    DeleteFileA(temp.c_str());
    return false;
}

bool WriteIniEntry(const TextValue& file, const TextValue& section, const TextValue& key, const TextValue& value) {
    // c_str() is never null, so an empty value is written as empty; a null would delete the key.
    return WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), file.c_str());
}
