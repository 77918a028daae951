/*
 * Detects a running copy by a named event and, when there is one, can bring its window forward
 * before ending this process. EnsureSingleInstance goes from the executable's name to a process id
 * through a process snapshot, and from the id to a window by walking the top-level windows. The
 * small window routines then show, restore and activate what was found.
 */
#include "support/single_instance.h"

#include <tlhelp32.h>

#include "runtime/program.h"
#include "support/md5_hex.h"
#include "support/utf16.h"

namespace {

constexpr int32_t kDefaultSearchTimeoutMs = 31536000;
// Short, so that a second copy does not wait long for a window that is not there.
constexpr int32_t kExeWindowTimeoutMs = 100;

// Owns a snapshot handle. The unused state is INVALID_HANDLE_VALUE, not null, because that is what
// CreateToolhelp32Snapshot returns on failure.
class SnapshotHandle {
public:
    explicit SnapshotHandle(HANDLE handle) : handle_(handle) {}
    SnapshotHandle(const SnapshotHandle&) = delete;
    SnapshotHandle& operator=(const SnapshotHandle&) = delete;
    ~SnapshotHandle() { release(); }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }
    void release() {
        if (valid()) CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle_;
};

// Nine 4-byte fields and a 260-byte name make 296. A 64-bit or Unicode build has another layout
// and stops compiling here.
static_assert(sizeof(PROCESSENTRY32) == 296, "the ANSI process record");

}  // namespace

void EnsureSingleInstance(std::optional<TextValue> eventName, bool showMessage, std::optional<TextValue> messageText,
                          int32_t messageStyle, bool activateRunning, void* onAlreadyRunning) {
    TextValue name = eventName.value_or(TextValue());
    if (name.empty()) name = Md5Hex(TextToBytes("你懒得输入，我就写死，略略"));

    // The handles are kept open on purpose: the event must live as long as this copy.
    HANDLE existing = OpenEventA(EVENT_ALL_ACCESS, FALSE, name.c_str());
    if (!existing) {
        // Windows closes the handle when the process ends, which frees the name for the next
        // start.
        CreateEventA(nullptr, FALSE, FALSE, name.c_str());
        return;
    }

    if (onAlreadyRunning) CallSubroutineChecked(onAlreadyRunning);
    if (showMessage) {
        ShowMessageBox(messageText.value_or(TextValue("对不起,该进程已打开!")), static_cast<uint32_t>(messageStyle),
                       "友情提醒:");
    }
    if (activateRunning) {
        const HWND window = FindWindowOfExe(GetExeFileName());
        if (!IsWindowVisible(window)) SetWindowTopmost(window, false);
        if (IsWindowMinimized(window)) RestoreWindow(window);
        ActivateWindow(window);
    }
    EndProgram(0);
}

DWORD FindProcessByExeName(const TextValue& exeName, bool caseSensitive) {
    SnapshotHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot.valid()) return 0;
    PROCESSENTRY32 record = {};
    // Process32First fails unless the record's size is set beforehand.
    record.dwSize = sizeof(record);
    if (!Process32First(snapshot.get(), &record)) return 0;
    // The calling process always has its own file name; the copy sought is another one.
    const DWORD self = GetCurrentProcessId();
    do {
        if (record.th32ProcessID != self && TextCompare(exeName, TextFromAddress(record.szExeFile), caseSensitive) == 0) {
            return record.th32ProcessID;
        }
    } while (Process32Next(snapshot.get(), &record));
    return 0;
}

HWND FindWindowOfExe(const TextValue& exeName) {
    const DWORD pid = FindProcessByExeName(exeName, false);
    if (pid == 0) return reinterpret_cast<HWND>(static_cast<INT_PTR>(-1));
    return FindProcessWindow(pid, std::nullopt, std::nullopt, kExeWindowTimeoutMs, true);
}

HWND FindProcessWindow(DWORD processId, std::optional<TextValue> titlePart, std::optional<TextValue> classPart,
                       std::optional<int32_t> timeoutMs, bool visibleOnly) {
    // Elapsed time is an unsigned difference, so it stays right when the tick count wraps to 0
    // during the search.
    const DWORD start = GetTickCount();
    const DWORD timeout =
        static_cast<DWORD>(timeoutMs && *timeoutMs >= 0 ? *timeoutMs : kDefaultSearchTimeoutMs);
    // Position in the walk: FindWindowExA continues after this window, and null starts at the top.
    HWND previous = nullptr;
    for (;;) {
        // Tested before each window, so a timeout of 0 returns null without looking at one.
        if (GetTickCount() - start >= timeout) return nullptr;
        const HWND w = FindWindowExA(nullptr, previous, nullptr, nullptr);
        previous = w;
        if (!w) return nullptr;
        if (visibleOnly && !IsWindowVisible(w)) continue;
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        // GetParent also returns the owner of an owned popup, so such dialogs are passed over as
        // well as other processes' windows.
        if (owner != processId || GetParent(w) != nullptr) {
            PumpMessages();
            continue;
        }
        const TextValue className = GetWindowClassText(w);
        const TextValue title = GetWindowTitleText(w);
        const bool classFound = !classPart || TextFind(className, *classPart) != -1;
        const bool titleFound = !titlePart || TextFind(title, *titlePart) != -1;
        if (classFound && titleFound) return w;
        PumpMessages();
    }
}

TextValue GetWindowClassText(HWND windowHandle) {
    TextValue buffer = TextOfSpaces(261);
    const int n = GetClassNameA(windowHandle, buffer.data(), 260);
    // The count excludes the terminator and is 0 on failure, which leaves empty text instead of
    // spaces.
    TruncateText(buffer, n);
    return buffer;
}

ByteSet GetWindowTitleWide(HWND windowHandle) {
    const int n = GetWindowTextLengthW(windowHandle);
    if (n == 0) return {};
    // The length excludes the terminator, hence n + 1 units: a title of 2 units takes 6 bytes.
    ByteSet buffer = MakeZeroBytes(2 * (n + 1));
    GetWindowTextW(windowHandle, reinterpret_cast<LPWSTR>(buffer.data()), n + 1);
    return buffer;
}

TextValue GetWindowTitleText(HWND windowHandle) { return Utf16ToText(GetWindowTitleWide(windowHandle)); }

BOOL SetWindowTopmost(HWND windowHandle, bool topmost) {
    // The zeros for position and size are ignored because of SWP_NOMOVE and SWP_NOSIZE.
    return SetWindowPos(windowHandle, topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                        SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW);
}

bool IsWindowMinimized(HWND windowHandle) { return IsIconic(windowHandle) != 0; }

BOOL RestoreWindow(HWND windowHandle) { return OpenIcon(windowHandle); }

HWND ActivateWindow(HWND windowHandle) {
    const DWORD me = GetCurrentThreadId();
    const DWORD thread = GetWindowThreadProcessId(windowHandle, nullptr);
    // SetActiveWindow acts only on windows of the calling thread's input queue, so the two
    // threads' queues are joined for the call and parted afterwards.
    AttachThreadInput(thread, me, TRUE);
    const HWND previous = SetActiveWindow(windowHandle);
    AttachThreadInput(thread, me, FALSE);
    return previous;
}
