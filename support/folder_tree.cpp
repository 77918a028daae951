/*
 * Tests, creates, deletes and empties whole folder trees. The text functions convert their path
 * with TextToUtf16 and hand it to the Wide ones, which keep UTF-16 units as byte pairs and pass
 * them to Windows in place, so those paths must end in a NUL unit. Results of single file calls
 * are mostly ignored; success is read from the final state of the folder. EmptyDirectory ties the
 * parts together: it checks the path, deletes the tree, then creates it again.
 */
#include "support/folder_tree.h"

#include <windows.h>
#include <shlwapi.h>

#include "support/utf16.h"

namespace {

constexpr uint16_t kBackslash = 0x005C;

// Owns a search handle. release() may be called early, because it resets the handle and the
// destructor then does nothing.
class FindHandle {
public:
    explicit FindHandle(HANDLE handle) : handle_(handle) {}
    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;
    ~FindHandle() { release(); }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }
    void release() {
        if (valid()) FindClose(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle_;
};

class LocalBuffer {
public:
    explicit LocalBuffer(size_t bytes) : block_(LocalAlloc(LPTR, bytes)) {}
    LocalBuffer(const LocalBuffer&) = delete;
    LocalBuffer& operator=(const LocalBuffer&) = delete;
    ~LocalBuffer() { release(); }
    uint8_t* get() const { return static_cast<uint8_t*>(block_); }
    void release() {
        if (block_) LocalFree(block_);
        block_ = nullptr;
    }

private:
    HLOCAL block_;
};

LPCWSTR AsWide(const ByteSet& wide) { return reinterpret_cast<LPCWSTR>(ByteSetDataPointer(wide)); }

// Low byte first, as Windows stores UTF-16: 0x005C becomes 5C 00.
void AppendUnit(ByteSet& wide, uint16_t unit) {
    wide.push_back(static_cast<uint8_t>(unit & 0xFF));
    wide.push_back(static_cast<uint8_t>(unit >> 8));
}

void AppendUnits(ByteSet& wide, const wchar_t* units, size_t count) {
    for (size_t i = 0; i < count; ++i) AppendUnit(wide, static_cast<uint16_t>(units[i]));
}

// work (bare) + name (count units) + a NUL unit.
ByteSet JoinTerminated(const ByteSet& work, const wchar_t* name, size_t count) {
    ByteSet out = work;
    AppendUnits(out, name, count);
    AppendUnit(out, 0);
    return out;
}

bool IsDotName(const wchar_t* name, size_t count) {
    return (count == 1 && name[0] == L'.') || (count == 2 && name[0] == L'.' && name[1] == L'.');
}

bool IsAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A letter, a colon and nothing but separators: "c:/" arrives here as "c:/\",
// which the guard's three-byte test lets through.
bool IsDriveRootOfSeparators(const TextValue& path) {
    if (path.size() < 3 || !IsAsciiLetter(static_cast<unsigned char>(path[0])) || path[1] != ':') return false;
    for (size_t i = 2; i < path.size(); ++i) {
        if (path[i] != '\\' && path[i] != '/') return false;
    }
    return true;
}

}  // namespace

// PathIsDirectoryW answers with the attribute value 16 rather than 1, so the comparison brings the
// result to 1 or 0.
int32_t IsDirectoryWide(const ByteSet& path) { return PathIsDirectoryW(AsWide(path)) == FILE_ATTRIBUTE_DIRECTORY; }

int32_t IsDirectory(const TextValue& path) { return IsDirectoryWide(TextToUtf16(path)); }

// Grows a copy of the path and creates a folder at each level. For "C:\a\b" the first backslash is
// passed over, the second creates "C:\a" and the closing NUL creates "C:\a\b". Without that NUL
// the last level is not created. Levels that exist already just make CreateDirectoryW fail, which
// is ignored.
void CreateFolderTreeWide(const ByteSet& path) {
    const size_t n = path.size();
    if (n < 8) return;
    // LPTR fills the block with zeros, so the part copied so far is NUL-terminated at every step.
    LocalBuffer buffer(n + 2);
    if (!buffer.get()) return;
    const auto prefix = reinterpret_cast<LPCWSTR>(buffer.get());
    int backslashes = 0;
    for (size_t i = 0; i + 2 <= n; i += 2) {
        const uint16_t u = ReadWordAt(path.data() + i);
        if (u == 0) {
            CreateDirectoryW(prefix, nullptr);
            break;
        }
        // Handled before the backslash is copied, so prefix ends with the folder name.
        if (u == kBackslash) {
            if (backslashes > 0) CreateDirectoryW(prefix, nullptr);
            ++backslashes;
        }
        buffer.get()[i] = path[i];
        buffer.get()[i + 1] = path[i + 1];
    }
}

int32_t CreateFolderTree(const TextValue& path) {
    const ByteSet wide = TextToUtf16(path);
    CreateFolderTreeWide(wide);
    // A folder that existed before counts as success too.
    return IsDirectoryWide(wide);
}

int32_t DeleteFolderTreeWide(const ByteSet& path) {
    ByteSet work = CutAtWideNul(path);
    if (work.empty() || ReadWordAt(work.data() + work.size() - 2) != kBackslash) AppendUnit(work, kBackslash);
    // Refuses network paths and paths relative to the current drive's root. An empty path has just
    // become a single backslash and ends here as well.
    if (ReadWordAt(work.data()) == kBackslash) return 0;

    ByteSet pattern = JoinTerminated(work, L"*", 1);
    WIN32_FIND_DATAW record;
    FindHandle find(FindFirstFileW(AsWide(pattern), &record));
    if (!find.valid()) return 0;
    do {
        const size_t count = static_cast<size_t>(lstrlenW(record.cFileName));
        // Following "." or ".." would lead the recursion back into this folder or up into its
        // parent.
        if (count == 0 || IsDotName(record.cFileName, count)) continue;
        const ByteSet entry = JoinTerminated(work, record.cFileName, count);
        const DWORD attributes = record.dwFileAttributes;
        // Must come before the plain folder case: a junction carries both attributes and would
        // otherwise be entered.
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            // A junction or symbolic link: remove the link, never what it points at.
            if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveDirectoryW(AsWide(entry));
            } else {
                DeleteFileW(AsWide(entry));
            }
        } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            // A failure below needs no check, since RemoveDirectoryW then fails on this folder for
            // not being empty.
            DeleteFolderTreeWide(entry);
        } else {
            // DeleteFileW refuses a read-only file.
            if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(AsWide(entry), attributes & ~FILE_ATTRIBUTE_READONLY);
            DeleteFileW(AsWide(entry));
        }
    } while (FindNextFileW(find.get(), &record));
    // An open search handle keeps the folder in use, so it is closed before the removal.
    find.release();

    AppendUnit(work, 0);
    return RemoveDirectoryW(AsWide(work));
}

int32_t DeleteFolderTree(const TextValue& path) { return DeleteFolderTreeWide(TextToUtf16(path)); }

int32_t IsSafeFolderPath(const TextValue& path, bool refuseDriveRoot) {
    // One pass may leave doubled separators, so it repeats: four backslashes become two, then one.
    // TextFind and TextReplace step alike, so each hit shortens the text and the loops end.
    TextValue work = path;
    while (TextFind(work, "\\\\") != -1) work = TextReplace(work, "\\\\", "\\");
    while (TextFind(work, "//") != -1) work = TextReplace(work, "//", "/");
    // An empty path gives code 0 and is refused below.
    const int32_t code = TextCharCode(TextToUpper(TextLeft(work, 1)));
    if (code < 0x41 || code > 0x5A) return 0;
    if (TextFind(work, ":\\") == -1 && TextFind(work, ":/") == -1) return 0;
    if (!refuseDriveRoot) return 1;
    // After the collapsing, a drive root such as "C:\" is exactly three bytes long.
    return TextLength(work) == 3 ? 0 : 1;
}

void EmptyDirectory(const TextValue& path) {
    TextValue work = path;
    // With the backslash added, "C:" becomes "C:\" and is caught as a drive root.
    if (TextRight(work, 1) != "\\") work += "\\";
    if (IsSafeFolderPath(work, true) == 0 || IsDriveRootOfSeparators(work)) return;
    // A missing folder is left missing, not created.
    if (IsDirectory(work) == 0) return;
    DeleteFolderTree(work);
    CreateFolderTree(work);
}
