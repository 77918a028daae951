/*
 * Writes shortcut files and shows the folder dialog through the shell's COM objects and item
 * lists. Small owner classes free what the shell hands out on every return path, and no state
 * outlives a call. CreateShortcut fills a link object, asks that same object for its file
 * interface and saves through it. BrowseForFolder keeps the program's windows disabled around the
 * dialog, then turns the chosen item list into a path.
 */
#include "runtime/shell_services.h"

#include <objbase.h>
#include <shlobj.h>
#include <windows.h>

#include <string>
#include <vector>

#include "runtime/program.h"

namespace {

// Owns one reference to a COM interface. out passes the bare slot to a call that fills it with a
// counted reference; it does not release an earlier pointer, so use it only while empty. The arrow
// operator has no null check, so test the HRESULT first.
template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr() {
        if (ptr_) ptr_->Release();
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    T* operator->() const { return ptr_; }
    T* get() const { return ptr_; }
    void** out() { return reinterpret_cast<void**>(&ptr_); }
    T* release() {
        T* ptr = ptr_;
        ptr_ = nullptr;
        return ptr;
    }

private:
    T* ptr_ = nullptr;
};

// Owns an item list allocated by the shell. CoTaskMemFree accepts null, so the null of a cancelled
// dialog needs no special handling.
class ItemIdList {
public:
    explicit ItemIdList(PIDLIST_ABSOLUTE pidl) : pidl_(pidl) {}
    ~ItemIdList() { CoTaskMemFree(pidl_); }
    ItemIdList(const ItemIdList&) = delete;
    ItemIdList& operator=(const ItemIdList&) = delete;
    PIDLIST_ABSOLUTE get() const { return pidl_; }
    PIDLIST_ABSOLUTE release() {
        PIDLIST_ABSOLUTE pidl = pidl_;
        pidl_ = nullptr;
        return pidl;
    }

private:
    PIDLIST_ABSOLUTE pidl_;
};

std::wstring WidenLocal(const TextValue& text) {
    // MultiByteToWideChar rejects a length of 0, so the empty text is answered here.
    if (text.empty()) return {};
    int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

// True when the last character (not a trail byte of a two-byte one) is a backslash.
bool EndsWithBackslash(const TextValue& path) {
    size_t i = 0, last = std::string::npos;
    while (i < path.size()) {
        // Holds where the current character starts, not its trail byte. For 41 81 5C in code page
        // 936 it goes from 0 to 1 and stays there, so the 5C is not taken for a backslash.
        last = i;
        i += IsDBCSLeadByte(static_cast<BYTE>(path[i])) && i + 1 < path.size() ? 2 : 1;
    }
    return last != std::string::npos && path[last] == '\\';
}

// Tells BrowseForFolder when to keep the backslash: "D:" without it means the current folder of
// that drive, not its root.
bool IsDriveRoot(const TextValue& path) { return path.size() == 3 && path[1] == ':' && path[2] == '\\'; }

struct WindowState {
    HWND hwnd;
    bool enabled;
};

BOOL CALLBACK CollectProgramWindow(HWND hwnd, LPARAM param) {
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid == GetCurrentProcessId()) {
        reinterpret_cast<std::vector<WindowState>*>(param)->push_back({hwnd, IsWindowEnabled(hwnd) != FALSE});
    }
    // TRUE keeps the enumeration going, past windows of other processes too.
    return TRUE;
}

// Disables the program's top-level windows for its lifetime, then gives them
// back their enabled state and the earlier foreground and active windows.
class ProgramWindowsDisabled {
public:
    // Foreground and active window are read before anything is disabled, since disabling can move
    // the activation. All enabled states are likewise collected before the first window changes.
    ProgramWindowsDisabled() : foreground_(GetForegroundWindow()), active_(GetActiveWindow()) {
        EnumWindows(CollectProgramWindow, reinterpret_cast<LPARAM>(&windows_));
        for (const WindowState& w : windows_) {
            if (w.enabled) EnableWindow(w.hwnd, FALSE);
        }
    }
    ~ProgramWindowsDisabled() {
        for (const WindowState& w : windows_) {
            // A window may have been destroyed while the dialog was open, so each handle is
            // tested. One that was disabled before stays disabled.
            if (IsWindow(w.hwnd)) EnableWindow(w.hwnd, w.enabled ? TRUE : FALSE);
        }
        // Comes after the enabling, so that the window brought back can take input again.
        if (foreground_ && IsWindow(foreground_)) SetForegroundWindow(foreground_);
        if (active_ && IsWindow(active_)) SetActiveWindow(active_);
    }
    ProgramWindowsDisabled(const ProgramWindowsDisabled&) = delete;
    ProgramWindowsDisabled& operator=(const ProgramWindowsDisabled&) = delete;

private:
    HWND foreground_;
    HWND active_;
    std::vector<WindowState> windows_;
};

}  // namespace

bool CreateShortcut(const TextValue& linkPath, const TextValue& target, const TextValue& description,
                    const TextValue& arguments, const TextValue& workingFolder) {
    ComPtr<IShellLinkA> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, link.out()))) {
        return false;
    }
    if (FAILED(link->SetPath(target.c_str()))) return false;
    link->SetShowCmd(SW_SHOW);
    if (!description.empty()) link->SetDescription(description.c_str());
    if (!arguments.empty()) link->SetArguments(arguments.c_str());
    if (!workingFolder.empty()) link->SetWorkingDirectory(workingFolder.c_str());

    ComPtr<IPersistFile> file;
    // The file interface belongs to the same link object, so Save writes the fields set above.
    if (FAILED(link->QueryInterface(IID_IPersistFile, file.out()))) return false;
    TextValue path = linkPath;
    // The whole path is searched, folder names included: C:\Links\App becomes C:\Links\App.lnk,
    // and C:\Links\App.lnk stays as it is.
    if (path.find('.') == TextValue::npos) path += ".lnk";
    std::wstring widePath = WidenLocal(path);
    return !widePath.empty() && SUCCEEDED(file->Save(widePath.c_str(), TRUE));
}

TextValue BrowseForFolder(const TextValue& title, bool includeFiles) {
    ShowPendingFrame();
    char displayName[MAX_PATH] = {};
    BROWSEINFOA info = {};
    info.hwndOwner = GetActiveWindow();
    info.pszDisplayName = displayName;
    info.lpszTitle = title.c_str();
    info.ulFlags =
        BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_NEWDIALOGSTYLE | (includeFiles ? BIF_BROWSEINCLUDEFILES : 0);

    PIDLIST_ABSOLUTE chosen;
    {
        // Made before the dialog exists, so the dialog itself is not among the disabled windows.
        // The inner scope gives the windows back as soon as it closes, whether or not a folder was
        // chosen.
        ProgramWindowsDisabled disabled;
        chosen = SHBrowseForFolderA(&info);
    }
    ItemIdList pidl(chosen);
    if (!pidl.get()) return {};
    char path[MAX_PATH] = {};
    if (!SHGetPathFromIDListA(pidl.get(), path)) return {};
    TextValue folder = path;
    if (EndsWithBackslash(folder) && !IsDriveRoot(folder)) folder.pop_back();
    return folder;
}
