/*
 * Starts copies of the probe program as child processes and checks what a further copy does while
 * a first one runs: its exit code, its message box and its effect on the first copy's window.
 * Children report through log files that they append to and the tests poll; a window handle
 * travels as decimal text in the "ready" line. The usual path is to start a first copy, wait until
 * it is ready, run a second copy while answering its box, then compare both logs and close the
 * first copy. Some tests also call the guard and the lookup functions in this process.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <tlhelp32.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/test_hooks.h"
#include "support/module_startup.h"
#include "support/single_instance.h"

namespace {

// The comma operator runs both initialisers in this order during static initialisation, before a
// test body can call the guard in this process.
const int kStartup = (InitMainModule(), InitUtilityModule());

const char kProbeName[] = "single_instance_probe.exe";
const char kDefaultEventName[] = "917b41c1b5ace220c8b4dcacd5857727";

// Keeps the trailing backslash so that callers can append a file name directly: "C:\t\a.exe" gives
// "C:\t\". Without a backslash, npos + 1 wraps to 0 and the result is empty.
std::string ProgramFolder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string p(path);
    return p.substr(0, p.find_last_of('\\') + 1);
}

// The process id separates concurrent test runs and the tick count separates calls within one run.
// Two calls in the same tick differ only by what, so names in use together need different words.
// The result goes unquoted onto command lines, so what must hold no space.
std::string UniqueName(const char* what) {
    return std::string("support-si-") + what + "-" + std::to_string(GetCurrentProcessId()) + "-" +
           std::to_string(GetTickCount());
}

// A file that doesn't exist yet reads as empty text, so a log can be polled before the child has
// created it. Binary mode keeps line ends as the probe wrote them.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Owns the process handle of one probe copy. Copying is deleted because two owners would close the
// same handle. The destructor ends a copy that still runs, so a test that stops at a failed ASSERT
// leaves no process behind to disturb the next test's lookups by program name.
class Child {
public:
    explicit Child(const std::string& arguments) {
        // Only the program path is quoted here; callers put quotes around paths inside arguments
        // themselves.
        std::string command = "\"" + ProgramFolder() + kProbeName + "\" " + arguments;
        STARTUPINFOA si = {};
    si.cb = sizeof(si);
        if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &info_)) {
            // The thread handle is never used. The process handle stays open, which also keeps the
            // process id from being reused while this object lives.
            CloseHandle(info_.hThread);
        } else {
            ADD_FAILURE() << "cannot start " << command;
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (!info_.hProcess) return;
        // A zero timeout only asks whether the process still runs, without waiting.
        if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(info_.hProcess, 99);
        CloseHandle(info_.hProcess);
    }
    DWORD pid() const { return info_.dwProcessId; }
    HANDLE process() const { return info_.hProcess; }
    bool running() const { return info_.hProcess && WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT; }
    // Returns 0xDEAD when the wait times out, which no return path of the probe yields, so a
    // comparison with 0 fails instead of hanging. The child is left running then, for the
    // destructor to end.
    DWORD WaitExit(DWORD timeoutMs = 20000) {
        DWORD code = 0xDEAD;
        if (WaitForSingleObject(info_.hProcess, timeoutMs) == WAIT_OBJECT_0) GetExitCodeProcess(info_.hProcess, &code);
        return code;
    }

private:
    PROCESS_INFORMATION info_ = {};
};

// Waits until the log holds a line that begins with prefix; returns that line.
std::string WaitForLine(const std::string& log, const std::string& prefix, const Child& child, DWORD timeoutMs = 20000) {
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it is
    // 32.
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < timeoutMs) {
        std::istringstream lines(ReadFile(log));
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind(prefix, 0) == 0) return line;
        }
        // A child that has ended writes nothing more, so the rest of the timeout is not spent on
        // it.
        if (!child.running()) break;
        Sleep(20);
    }
    return {};
}

// The window belongs to the child process; its handle can be used here because window handles are
// valid across processes of one desktop.
struct FirstCopy {
    std::string log;
    std::unique_ptr<Child> child;
    HWND window = nullptr;
};

// Returns void because ASSERT_FALSE needs that. A fatal failure leaves only this function, not the
// calling test, and window then stays null, which callers can check before going on.
void StartFirstCopy(FirstCopy& first, const std::string& name, const std::string& show) {
    first.log = ProgramFolder() + UniqueName("first") + ".log";
    DeleteFileA(first.log.c_str());
    first.child = std::make_unique<Child>("first " + name + " \"" + first.log + "\" " + show);
    const std::string ready = WaitForLine(first.log, "ready ", *first.child);
    ASSERT_FALSE(ready.empty()) << "the first copy did not get ready";
    // Skips the six characters of "ready ", so "ready 65938" gives the handle value 65938.
    first.window = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::stoul(ready.substr(6))));
}

// A visible window of the test above the first copy's window: when a box
// closes, Wine activates the next window in Z order, and that must not be the
// first copy's window, or its activation would prove nothing. Left open, since
// destroying a visible window waits two seconds under Wine without a window manager.
void ShowDecoyAbove() {
    // A window class can be registered only once per process under one name, so the static
    // initialiser does it on the first call and later calls reuse it.
    static ATOM atom = [] {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "SingleInstanceDecoy";
        return RegisterClassA(&wc);
    }();
    (void)atom;
    HWND decoy = CreateWindowExA(0, "SingleInstanceDecoy", "decoy", WS_POPUP, 300, 300, 80, 60, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    // Shown without activation: the decoy has to lie above the first copy's window, not take part
    // in the activation being tested.
    ShowWindow(decoy, SW_SHOWNOACTIVATE);
}

// The probe answers WM_CLOSE with ExitProcess(0), so exit code 0 tells this ending from its own
// time limit (3) and from termination by Child (99). The log goes last, when nobody writes to it
// any more.
void CloseFirstCopy(FirstCopy& first) {
    PostMessageA(first.window, WM_CLOSE, 0, 0);
    EXPECT_EQ(first.child->WaitExit(), 0u);
    DeleteFileA(first.log.c_str());
}

// Filled once, when the first box is found; without a box it keeps its defaults. The two logs are
// copied while the box is still open, which lets a test prove what happened before the box was
// answered.
struct BoxSeen {
    bool seen = false;
    std::wstring caption;
    std::wstring text;
    std::string icon;
    std::string logWhenShown;  // the second copy's log at that moment
    std::string firstLogWhenShown;
};

struct BoxSearch {
    DWORD pid;
    HWND box = nullptr;
};

// Called by EnumWindows for each top-level window until it returns FALSE, so the first match ends
// the search and box stays null when there is none. "#32770" is the system's dialog class, which
// message boxes use too; the process id keeps boxes of other programs out.
BOOL CALLBACK FindBoxOfProcess(HWND hwnd, LPARAM param) {
    auto* search = reinterpret_cast<BoxSearch*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    char cls[32] = {};
    GetClassNameA(hwnd, cls, sizeof(cls));
    if (pid == search->pid && std::strcmp(cls, "#32770") == 0 && IsWindowVisible(hwnd)) {
        search->box = hwnd;
        return FALSE;
    }
    return TRUE;
}

struct IconSearch {
    HWND icon = nullptr;
};

BOOL CALLBACK FindIconStatic(HWND hwnd, LPARAM param) {
    char cls[32] = {};
    GetClassNameA(hwnd, cls, sizeof(cls));
    // The label of a message box is a Static control as well, so the style's type bits have to
    // pick out the icon. The class name is compared without case.
    if (_stricmp(cls, "Static") == 0 && (GetWindowLongA(hwnd, GWL_STYLE) & SS_TYPEMASK) == SS_ICON &&
        IsWindowVisible(hwnd)) {
        reinterpret_cast<IconSearch*>(param)->icon = hwnd;
        return FALSE;
    }
    return TRUE;
}

// Pixels of a size x size square, top-left at (x, y) of the screen or drawn by draw.
std::vector<COLORREF> Grab(int x, int y, int size, HICON draw = nullptr, COLORREF background = 0) {
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, size, size);
    HGDIOBJ old = SelectObject(memory, bitmap);
    // With an icon given, x and y are not used. The background is painted first because DrawIcon
    // leaves the transparent parts untouched, and they must match what the screen shows there.
    if (draw) {
        RECT all = {0, 0, size, size};
        HBRUSH brush = CreateSolidBrush(background);
        FillRect(memory, &all, brush);
        DeleteObject(brush);
        DrawIcon(memory, 0, 0, draw);
    } else {
        BitBlt(memory, 0, 0, size, size, screen, x, y, SRCCOPY);
    }
    std::vector<COLORREF> pixels;
    // Row by row, so pixel (i, j) lands at index j * size + i. Both kinds of grab use this order,
    // which lets ShownIcon compare them index by index.
    for (int j = 0; j < size; ++j) {
        for (int i = 0; i < size; ++i) pixels.push_back(GetPixel(memory, i, j));
    }
    // A bitmap can't be deleted while it is selected into a device context, so the old object goes
    // back first.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pixels;
}

// Which standard icon the box shows: its icon control's pixels on the screen
// against each standard icon drawn here on the same background.
const char* ShownIcon(HWND box) {
    IconSearch search;
    EnumChildWindows(box, FindIconStatic, reinterpret_cast<LPARAM>(&search));
    if (!search.icon) return "none";
    RECT r = {};
    GetWindowRect(search.icon, &r);
    // The comparison reads the screen itself, so a window lying over the icon would be compared in
    // its place. The middle point must therefore belong to the icon control.
    POINT middle = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    if (WindowFromPoint(middle) != search.icon) return "covered";
    const int size = GetSystemMetrics(SM_CXICON);
    const std::vector<COLORREF> shown = Grab(r.left, r.top, size);
    // One pixel just outside the icon's top-left corner supplies the box's own background colour
    // for drawing the candidates.
    const COLORREF background = Grab(r.left - 2, r.top - 2, 1)[0];
    struct Candidate {
        const char* name;
        LPCTSTR id;
    };
    const Candidate candidates[] = {{"exclamation", IDI_EXCLAMATION}, {"hand", IDI_HAND},
                                    {"question", IDI_QUESTION}, {"asterisk", IDI_ASTERISK}};
    const char* best = "unknown";
    // For a 32 x 32 icon this is 1024 / 10 = 102, so a candidate needs at most 101 differing
    // pixels. Each match lowers the limit, so the closest one wins, and "unknown" remains when
    // none gets under it.
    size_t bestDiff = shown.size() / 10;  // a match differs in under a tenth of the pixels
    for (const auto& c : candidates) {
        const std::vector<COLORREF> drawn = Grab(0, 0, size, LoadIcon(nullptr, c.id), background);
        size_t diff = 0;
        for (size_t k = 0; k < shown.size(); ++k) diff += shown[k] != drawn[k];
        if (diff < bestDiff) {
            bestDiff = diff;
            best = c.name;
        }
    }
    return best;
}

// The wide call keeps Chinese text intact under any ANSI code page. Text is cut at 510 characters,
// since the 511 counts the closing zero.
std::wstring WideText(HWND hwnd) {
    wchar_t text[512] = {};
    GetWindowTextW(hwnd, text, 511);
    return text;
}

// Waits for the child to end. A message box of the child is read and answered
// with the Enter key, posted to the box as the keyboard would deliver it.
DWORD WaitAnsweringBox(Child& child, BoxSeen& seen, const std::string& log, const std::string& firstLog = {}) {
    const DWORD start = GetTickCount();
    // The 30 ms wait doubles as the polling interval; the loop ends as soon as the child does,
    // with or without a box.
    while (WaitForSingleObject(child.process(), 30) == WAIT_TIMEOUT) {
        BoxSearch search{child.pid()};
        EnumWindows(FindBoxOfProcess, reinterpret_cast<LPARAM>(&search));
        // Everything is read before Enter is posted, because the box may be gone right after.
        // Later rounds skip the reading and only press Enter again if a box is still open.
        if (search.box && !seen.seen) {
            Sleep(150);  // let the box lay out its controls
            seen.seen = true;
            seen.caption = WideText(search.box);
            if (HWND label = GetDlgItem(search.box, 0xFFFF)) seen.text = WideText(label);
            seen.icon = ShownIcon(search.box);
            seen.logWhenShown = ReadFile(log);
            if (!firstLog.empty()) seen.firstLogWhenShown = ReadFile(firstLog);
        }
        if (search.box) {
            // The key-up value differs from the key-down value by its two top bits, which mark a
            // key that was down and is now released.
            PostMessageW(search.box, WM_KEYDOWN, VK_RETURN, 0x001C0001);
            PostMessageW(search.box, WM_KEYUP, VK_RETURN, 0xC01C0001);
            Sleep(100);
        }
        // Bounds the whole wait. The child still runs at this point and is ended by its owner's
        // destructor.
        if (GetTickCount() - start > 20000) {
            ADD_FAILURE() << "the copy did not end";
            return 0xDEAD;
        }
    }
    DWORD code = 0xDEAD;
    GetExitCodeProcess(child.process(), &code);
    return code;
}

// Position of each process id in a fresh snapshot.
int SnapshotIndex(DWORD pid) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32 record = {};
    // Process32First fails unless the record's size is set beforehand.
    record.dwSize = sizeof(record);
    int index = -1;
    int i = 0;
    // i advances together with the record, so index is the zero-based place in the list; it stays
    // -1 for a process that isn't listed.
    for (BOOL ok = Process32First(snapshot, &record); ok; ok = Process32Next(snapshot, &record), ++i) {
        if (record.th32ProcessID == pid) index = i;
    }
    CloseHandle(snapshot);
    return index;
}

// Opening never creates the event. The handle is closed at once, since a named event lives as long
// as any handle to it and the check must not keep it alive.
bool EventExists(const std::string& name) {
    HANDLE h = OpenEventA(EVENT_ALL_ACCESS, FALSE, name.c_str());
    if (h) CloseHandle(h);
    return h != nullptr;
}

// Takes the place of the real box in this process: an unexpected box raises the count instead of
// blocking the run until somebody answers it.
int g_boxesAsked = 0;
int CountBox(const TextValue&, uint32_t, const TextValue&, HWND) {
    ++g_boxesAsked;
    return IDOK;
}

TEST(SingleInstanceGuard, FirstCopyCreatesTheEventShowsNothingAndReturns) {
    SetMessageBoxAnswerForTest(CountBox);
    const std::string name = UniqueName("inproc");
    EXPECT_FALSE(EventExists(name));
    EnsureSingleInstance(name, true, TextValue("x"), 0x30, true);
    // The event still exists after the call has returned, so the guard keeps its handle open
    // rather than closing it on the way out.
    EXPECT_TRUE(EventExists(name));
    EXPECT_EQ(g_boxesAsked, 0);
    SetMessageBoxAnswerForTest(nullptr);
}

// label serves both as the test's name and as part of the event name, so it is limited to letters,
// digits and underscores. firstWindow is handed to the probe as its show mode.
struct GuardCase {
    const char* label;
    bool secondListedFirst;
    const char* firstWindow;
};

class SecondCopy : public ::testing::TestWithParam<GuardCase> {};

TEST_P(SecondCopy, WarnsBringsTheFirstCopyForwardAndEndsWithZero) {
    const GuardCase& c = GetParam();
    const std::string name = UniqueName(c.label);
    const std::string log = ProgramFolder() + UniqueName("second") + ".log";
    const std::string go = log + ".go";
    DeleteFileA(log.c_str());
    // A go file left over from before would release the second copy before the first one is up.
    DeleteFileA(go.c_str());

    FirstCopy first;
    std::unique_ptr<Child> second;
    if (c.secondListedFirst) {
        // Started first, the second copy is listed ahead; it runs the guard once the first copy is up.
        second = std::make_unique<Child>("second " + name + " \"" + log + "\" \"" + go + "\"");
        StartFirstCopy(first, name, c.firstWindow);
        // Confirms the premise of the case. Both copies run the same program file, so a lookup by
        // name can meet either of them first, and this case needs the second copy to be met before
        // the first.
        ASSERT_LT(SnapshotIndex(second->pid()), SnapshotIndex(first.child->pid()));
        // The temporary stream closes at the end of the statement. The second copy looks only for
        // the file's existence, up to 1500 times with 20 ms between, about 30 seconds.
        std::ofstream(go) << "go";
    } else {
        StartFirstCopy(first, name, c.firstWindow);
        second = std::make_unique<Child>("second " + name + " \"" + log + "\"");
        ASSERT_LT(SnapshotIndex(first.child->pid()), SnapshotIndex(second->pid()));
    }
    ASSERT_NE(first.window, nullptr);
    // Comes after the first copy's window exists, otherwise that window would open above the
    // decoy.
    ShowDecoyAbove();
    const bool minimized = std::string(c.firstWindow) == "minimized";
    EXPECT_EQ(IsIconic(first.window) != 0, minimized);

    BoxSeen box;
    // The probe returns 7 when the guard hands control back, so 0 means that the guard itself
    // ended the process.
    EXPECT_EQ(WaitAnsweringBox(*second, box, log, first.log), 0u);
    EXPECT_TRUE(box.seen);
    EXPECT_EQ(box.caption, L"友情提醒:");
    EXPECT_EQ(box.text, L"请勿重复运行本程序，如程序未响应请尝试重启电脑！");
    EXPECT_EQ(box.icon, "exclamation");
    EXPECT_FALSE(Contains(box.firstLogWhenShown, "activated"));  // the box comes first
    EXPECT_FALSE(Contains(ReadFile(log), "returned"));

    const std::string firstLog = ReadFile(first.log);
    EXPECT_TRUE(Contains(firstLog, "activated")) << firstLog;
    EXPECT_FALSE(IsIconic(first.window));
    if (minimized) {
        EXPECT_TRUE(Contains(firstLog, "restored")) << firstLog;
    }
    EXPECT_TRUE(IsWindowVisible(first.window));
    CloseFirstCopy(first);
    DeleteFileA(log.c_str());
    DeleteFileA(go.c_str());
}

INSTANTIATE_TEST_SUITE_P(BothSnapshotOrders, SecondCopy,
                         ::testing::Values(GuardCase{"firstlisted", false, "normal"},
                                           GuardCase{"firstlistedmin", false, "minimized"},
                                           GuardCase{"secondlisted", true, "normal"},
                                           GuardCase{"secondlistedmin", true, "minimized"}),
                         [](const auto& info) { return std::string(info.param.label); });

// text is compared only when box is true; the plain variant's empty string is just a filler.
struct OptionCase {
    const char* variant;
    bool box;
    const wchar_t* text;
};

class SecondCopyOptions : public ::testing::TestWithParam<OptionCase> {};

TEST_P(SecondCopyOptions, EndWithZeroAndActivateOnlyWhenAsked) {
    const OptionCase& c = GetParam();
    const std::string name = UniqueName(c.variant);
    const std::string log = ProgramFolder() + UniqueName("option") + ".log";
    DeleteFileA(log.c_str());
    FirstCopy first;
    // Starting minimized makes an unwanted activation visible in two ways: the window would no
    // longer be iconic, and its log would hold "activated".
    StartFirstCopy(first, name, "minimized");
    ASSERT_NE(first.window, nullptr);
    ShowDecoyAbove();

    Child second("option " + name + " \"" + log + "\" " + c.variant);
    BoxSeen box;
    EXPECT_EQ(WaitAnsweringBox(second, box, log), 0u);
    EXPECT_EQ(box.seen, c.box);
    if (c.box) {
        EXPECT_EQ(box.caption, L"友情提醒:");
        EXPECT_EQ(box.text, c.text);
    }
    if (std::string(c.variant) == "callback") {
        // The exact match shows that the callback ran once and before the box opened. Its return
        // value 5 does not become the exit code, which was 0 above.
        EXPECT_EQ(box.logWhenShown, "callback\n");
    }
    EXPECT_FALSE(Contains(ReadFile(log), "returned"));
    // Without activateRunning the first copy is left as it was.
    EXPECT_TRUE(IsIconic(first.window));
    EXPECT_FALSE(Contains(ReadFile(first.log), "activated"));
    CloseFirstCopy(first);
    DeleteFileA(log.c_str());
}

INSTANTIATE_TEST_SUITE_P(Variants, SecondCopyOptions,
                         ::testing::Values(OptionCase{"plain", false, L""},
                                           OptionCase{"default-text", true, L"对不起,该进程已打开!"},
                                           OptionCase{"empty-text", true, L""},
                                           OptionCase{"callback", true, L"callback first"},
                                           OptionCase{"message-only", true, L"message only"}),
                         [](const auto& info) {
                             std::string n = info.param.variant;
                             // Test names may hold only letters, digits and underscores, so
                             // "message-only" becomes "message_only".
                             for (char& ch : n) {
                                 if (ch == '-') ch = '_';
                             }
                             return n;
                         });

TEST(SingleInstanceGuard, DefaultEventNameIsTheMd5OfTheFixedText) {
    // Unlike the unique names, this one is shared by every copy that leaves the name out, so a
    // copy already running would spoil the test.
    ASSERT_FALSE(EventExists(kDefaultEventName)) << "another copy holds the default event";
    FirstCopy first;
    first.log = ProgramFolder() + UniqueName("default") + ".log";
    // StartFirstCopy always passes a name, so the steps are repeated here for the mode that passes
    // none.
    first.child = std::make_unique<Child>("default \"" + first.log + "\"");
    const std::string ready = WaitForLine(first.log, "ready ", *first.child);
    ASSERT_FALSE(ready.empty());
    first.window = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::stoul(ready.substr(6))));
    EXPECT_TRUE(EventExists(kDefaultEventName));

    // A second copy with the name left out finds it too and ends with 0.
    const std::string log2 = ProgramFolder() + UniqueName("default2") + ".log";
    Child second("default \"" + log2 + "\"");
    EXPECT_EQ(second.WaitExit(), 0u);
    // Neither "passed" nor "ready" was written: the guard ended the process before returning.
    EXPECT_EQ(ReadFile(log2), "");
    CloseFirstCopy(first);
    DeleteFileA(log2.c_str());

    // An empty name passed is the default name as well.
    ASSERT_FALSE(EventExists(kDefaultEventName));
    // Here the test process itself is the first copy. It goes on holding the event after the call
    // returns, so the default name is not free again for later code in this process.
    EnsureSingleInstance(TextValue(""));
    EXPECT_TRUE(EventExists(kDefaultEventName));
}

TEST(FindProcessByExeName, SkipsTheCallingProcessAndComparesAsAsked) {
    EXPECT_EQ(FindProcessByExeName(GetExeFileName()), 0u);
    // -1 means that no such process was found; null is kept for a process without a visible
    // window, as the last test checks.
    EXPECT_EQ(FindWindowOfExe("no_such_program.exe"), reinterpret_cast<HWND>(static_cast<INT_PTR>(-1)));

    FirstCopy first;
    StartFirstCopy(first, UniqueName("find"), "normal");
    const DWORD pid = first.child->pid();
    EXPECT_EQ(FindProcessByExeName(kProbeName), pid);
    EXPECT_EQ(FindProcessByExeName("SINGLE_INSTANCE_PROBE.EXE"), pid);
    // With the second argument true the case must match, so the upper-case name finds nothing
    // although the process runs.
    EXPECT_EQ(FindProcessByExeName("SINGLE_INSTANCE_PROBE.EXE", true), 0u);
    EXPECT_EQ(FindProcessByExeName(kProbeName, true), pid);
    EXPECT_EQ(FindWindowOfExe("Single_Instance_Probe.exe"), first.window);

    // Another copy of the same program finds the first one, not itself.
    const std::string log = ProgramFolder() + UniqueName("findlog") + ".log";
    // The finder has the searched program name too, so the right answer requires it to skip its
    // own process id.
    Child finder(std::string("find \"") + log + "\" " + kProbeName + " 0");
    EXPECT_EQ(finder.WaitExit(), 0u);
    EXPECT_EQ(ReadFile(log), "pid " + std::to_string(pid) + " window " +
                                 std::to_string(reinterpret_cast<intptr_t>(first.window)) + "\n");
    CloseFirstCopy(first);

    // Alone, it finds nobody.
    DeleteFileA(log.c_str());
    // The first copy was closed above, so the finder is the only process of that name and must not
    // report itself.
    Child alone(std::string("find \"") + log + "\" " + kProbeName + " 0");
    EXPECT_EQ(alone.WaitExit(), 0u);
    EXPECT_EQ(ReadFile(log), "pid 0 window -1\n");
    DeleteFileA(log.c_str());
}

// In "hidden" mode the probe creates its window but never shows it, so the process is found while
// its window is passed over.
TEST(FindWindowOfExe, ZeroWhenTheProcessHasNoVisibleWindow) {
    FirstCopy first;
    StartFirstCopy(first, UniqueName("hidden"), "hidden");
    EXPECT_EQ(FindWindowOfExe(kProbeName), nullptr);
    CloseFirstCopy(first);
}

}  // namespace
