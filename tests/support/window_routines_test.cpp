/*
 * Checks window lookup, title, topmost and activation helpers, plus a checked subroutine call,
 * against real windows made by the test process itself. Module start-up runs first during static
 * initialisation, then the fixture registers the window classes, and each window test creates its
 * windows through Make and compares the helpers' answers with the handles it holds. Lookups go by
 * process and class name, so a class shared between tests would let one test find windows another
 * left behind. The subroutine test needs no window and shares a call counter with its target
 * functions.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "support/module_startup.h"
#include "support/single_instance.h"

namespace {

// The comma operator fixes the order: the main module starts before the utility module, and
// kStartup keeps the second call's result. As a namespace-scope initialiser it runs ahead of the
// tests.
const int kStartup = (InitMainModule(), InitUtilityModule());

// DefWindowProcW keeps the title given at creation and answers the text messages, so windows of
// this procedure report exactly what Make was told.
LRESULT CALLBACK PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Claims a title of five characters but hands out only "ab".
LRESULT CALLBACK ShortTitleProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The length excludes the closing zero, so a caller that trusts it makes room for six
    // characters.
    if (message == WM_GETTEXTLENGTH) return 5;
    if (message == WM_GETTEXT) {
        auto* out = reinterpret_cast<wchar_t*>(lParam);
        // wParam is the buffer size in characters, closing zero included: "ab" needs three.
        if (wParam < 3) return 0;
        out[0] = L'a';
        out[1] = L'b';
        out[2] = 0;
        return 2;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Failure is not reported here. A class that does not exist shows up in Make, where
// CreateWindowExW returns null.
void Register(const wchar_t* name, WNDPROC proc) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = name;
    RegisterClassW(&wc);
}

// Windows live until the test program ends: under Wine without a window
// manager, hiding or destroying a visible window waits two seconds for the X
// server. Each test therefore has classes of its own.
struct Window {
    HWND hwnd;
    HWND get() const { return hwnd; }
};

// WS_POPUP makes even a window with an owner a top-level one, so owner sets ownership and not a
// child relation. The check is EXPECT_NE because ASSERT_NE returns without a value and cannot
// stand in a function that returns Window.
Window Make(const wchar_t* cls, const wchar_t* title, bool visible, HWND owner = nullptr, int x = 10, int y = 20) {
    HWND hwnd = CreateWindowExW(0, cls, title, WS_POPUP | WS_CAPTION | (visible ? WS_VISIBLE : 0), x, y, 150, 100,
                                owner, nullptr, GetModuleHandleW(nullptr), nullptr);
    EXPECT_NE(hwnd, nullptr);
    return Window{hwnd};
}

// Non-null on purpose: it takes the helpers past a plain null check to the case of a handle
// without a window.
const HWND kInvalid = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7FFF0000));

class WindowRoutines : public ::testing::Test {
protected:
    // gtest calls this once for the suite. A per-test SetUp would register the same names again,
    // which RegisterClassW refuses.
    static void SetUpTestSuite() {
        Register(L"SupportFpwVisible", PlainProc);
        Register(L"SupportFpwHidden", PlainProc);
        Register(L"SupportFpwOwned", PlainProc);
        Register(L"SupportFpwUntitled", PlainProc);
        Register(L"SupportShortTitle", ShortTitleProc);
        Register(L"SupportZOrder", PlainProc);
        Register(L"SupportTitles", PlainProc);
        Register(L"SupportTopmost", PlainProc);
        Register(L"SupportActivation", PlainProc);
    }
};

TEST_F(WindowRoutines, FindProcessWindowFilters) {
    const DWORD me = GetCurrentProcessId();
    Window visible = Make(L"SupportFpwVisible", L"Alpha Title 中文", true);
    Window hidden = Make(L"SupportFpwHidden", L"Hidden One", false);
    Window owned = Make(L"SupportFpwOwned", L"Owned", true, visible.get());
    // The handle is dropped because the one row that names this class expects nullptr.
    Make(L"SupportFpwUntitled", L"", true);
    // For a popup GetParent returns the owner. The owned rows below mean nothing unless this
    // holds, so the test stops here otherwise.
    ASSERT_EQ(GetParent(owned.get()), visible.get());

    struct Case {
        const char* label;
        std::optional<TextValue> title;
        std::optional<TextValue> cls;
        std::optional<int32_t> timeout;
        bool visibleOnly;
        HWND expected;
    };
    // The rows pin the matching rules. A filter matches part of the text and heeds case: "FpwVis"
    // finds SupportFpwVisible, "supportfpwvisible" does not. Both filters must hold for the same
    // window, and an owned window is refused even with visibleOnly false. Timeout 0 finds nothing,
    // while a negative or absent one still finds the window. An empty title part needs a window
    // that has a title.
    const Case cases[] = {
        {"class", std::nullopt, "SupportFpwVisible", std::nullopt, true, visible.get()},
        {"class part", std::nullopt, "FpwVis", std::nullopt, true, visible.get()},
        {"class in other case", std::nullopt, "supportfpwvisible", std::nullopt, true, nullptr},
        {"timeout 0", std::nullopt, "SupportFpwVisible", 0, true, nullptr},
        {"negative timeout", std::nullopt, "SupportFpwVisible", -5, true, visible.get()},
        {"short timeout", std::nullopt, "SupportFpwVisible", 5000, true, visible.get()},
        {"invisible", std::nullopt, "SupportFpwHidden", std::nullopt, true, nullptr},
        {"invisible allowed", std::nullopt, "SupportFpwHidden", std::nullopt, false, hidden.get()},
        {"owned", std::nullopt, "SupportFpwOwned", std::nullopt, true, nullptr},
        {"owned invisible allowed", std::nullopt, "SupportFpwOwned", std::nullopt, false, nullptr},
        {"title", "Alpha", std::nullopt, std::nullopt, true, visible.get()},
        {"title in GBK", "中文", std::nullopt, std::nullopt, true, visible.get()},
        {"title in other case", "alpha", "SupportFpwVisible", std::nullopt, true, nullptr},
        {"empty title part, empty title", "", "SupportFpwUntitled", std::nullopt, true, nullptr},
        {"empty title part, a title", "", "SupportFpwVisible", std::nullopt, true, visible.get()},
        {"both found", "Hidden", "SupportFpwHidden", std::nullopt, false, hidden.get()},
        {"only the class found", "Alpha", "SupportFpwHidden", std::nullopt, false, nullptr},
        {"only the title found", "Hidden", "SupportFpwVisible", std::nullopt, false, nullptr},
        {"empty class part", std::nullopt, "", std::nullopt, true, nullptr},  // any window of ours
    };
    for (const auto& c : cases) {
        HWND found = FindProcessWindow(me, c.title, c.cls, c.timeout, c.visibleOnly);
        // Several windows of this process can satisfy an empty class part, so no single handle can
        // be expected. The properties of a valid hit are checked instead: this process, visible,
        // no owner.
        if (std::string(c.label) == "empty class part") {
            EXPECT_NE(found, nullptr) << c.label;
            DWORD owner = 0;
            GetWindowThreadProcessId(found, &owner);
            EXPECT_EQ(owner, me);
            EXPECT_TRUE(IsWindowVisible(found));
            EXPECT_EQ(GetParent(found), nullptr);
        } else {
            EXPECT_EQ(found, c.expected) << c.label;
        }
    }
    EXPECT_EQ(FindProcessWindow(me, std::nullopt, TextValue("SupportFpwVisible")), visible.get());
    // With no text filter given, the process id alone has to rule out the windows.
    EXPECT_EQ(FindProcessWindow(0xFFFFFFF0, std::nullopt, std::nullopt), nullptr);
}

TEST_F(WindowRoutines, FindProcessWindowTakesTheFirstInZOrder) {
    Window lower = Make(L"SupportZOrder", L"lower", true);
    Window upper = Make(L"SupportZOrder", L"upper", true);
    // The flags leave position, size and activation alone, so the Z order is the one thing that
    // changes.
    SetWindowPos(upper.get(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_EQ(FindProcessWindow(GetCurrentProcessId(), std::nullopt, TextValue("SupportZOrder")), upper.get());
    // Creation order is the same as before, so the answer can change to lower only if the search
    // follows the Z order.
    SetWindowPos(lower.get(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_EQ(FindProcessWindow(GetCurrentProcessId(), std::nullopt, TextValue("SupportZOrder")), lower.get());
}

TEST_F(WindowRoutines, TitleAndClassText) {
    Window ab = Make(L"SupportTitles", L"ab", false);
    Window none = Make(L"SupportTitles", L"", false);
    Window chinese = Make(L"SupportTitles", L"中文标题", false);
    Window shortTitle = Make(L"SupportShortTitle", L"", false);

    // UTF-16 bytes, low byte first, with the closing zero: 2 * (2 + 1) = 6. An empty title gives
    // no bytes at all, the same answer as an invalid handle.
    EXPECT_EQ(GetWindowTitleWide(ab.get()), (ByteSet{0x61, 0, 0x62, 0, 0, 0}));
    EXPECT_EQ(GetWindowTitleWide(none.get()), ByteSet{});
    EXPECT_EQ(GetWindowTitleWide(kInvalid), ByteSet{});
    // Length 5 reported, "ab" delivered: 2 * (5 + 1) bytes, zeros behind the title.
    EXPECT_EQ(GetWindowTitleWide(shortTitle.get()), (ByteSet{0x61, 0, 0x62, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // The text form ends at the first zero, so the padding from the overstated length does not
    // reach the caller.
    EXPECT_EQ(GetWindowTitleText(shortTitle.get()), "ab");
    EXPECT_EQ(GetWindowTitleText(ab.get()), "ab");
    EXPECT_EQ(GetWindowTitleText(chinese.get()), "中文标题");  // GBK, also under another ANSI code page
    EXPECT_EQ(GetWindowTitleText(none.get()), "");

    EXPECT_EQ(GetWindowClassText(ab.get()), "SupportTitles");
    EXPECT_EQ(GetWindowClassText(kInvalid), "");
}

TEST_F(WindowRoutines, SetWindowTopmostShowsInPlace) {
    // Created hidden and away from Make's default position, so that both showing the window and
    // moving it would be noticed.
    Window w = Make(L"SupportTopmost", L"topmost", false, nullptr, 33, 44);
    RECT before = {};
    GetWindowRect(w.get(), &before);
    EXPECT_NE(SetWindowTopmost(w.get()), 0);
    EXPECT_TRUE(IsWindowVisible(w.get()));
    RECT after = {};
    GetWindowRect(w.get(), &after);
    EXPECT_TRUE(EqualRect(&before, &after));
    // Leaving out the second argument shows the window without making it topmost.
    EXPECT_EQ(GetWindowLongW(w.get(), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);

    EXPECT_NE(SetWindowTopmost(w.get(), true), 0);
    EXPECT_NE(GetWindowLongW(w.get(), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    EXPECT_NE(SetWindowTopmost(w.get(), false), 0);
    EXPECT_EQ(GetWindowLongW(w.get(), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);

    EXPECT_EQ(SetWindowTopmost(kInvalid), 0);
    EXPECT_EQ(SetWindowTopmost(nullptr), 0);
}

TEST_F(WindowRoutines, MinimisedRestoredAndActivated) {
    Window a = Make(L"SupportActivation", L"a", true);
    Window b = Make(L"SupportActivation", L"b", true);
    ShowWindow(a.get(), SW_MINIMIZE);
    EXPECT_TRUE(IsWindowMinimized(a.get()));
    EXPECT_NE(RestoreWindow(a.get()), 0);
    EXPECT_FALSE(IsWindowMinimized(a.get()));
    EXPECT_FALSE(IsWindowMinimized(kInvalid));
    EXPECT_FALSE(IsWindowMinimized(nullptr));

    // A window of the calling thread: SetActiveWindow runs whatever AttachThreadInput gives.
    SetActiveWindow(a.get());
    // ActivateWindow returns the window that was active before, so the next expectation depends on
    // a being active here.
    ASSERT_EQ(GetActiveWindow(), a.get());
    EXPECT_EQ(ActivateWindow(b.get()), a.get());
    EXPECT_EQ(GetActiveWindow(), b.get());
    // A failed activation returns nullptr and leaves b active.
    EXPECT_EQ(ActivateWindow(kInvalid), nullptr);
    EXPECT_EQ(GetActiveWindow(), b.get());
}

int g_calls = 0;
// On 32-bit x86 WINAPI means that the callee removes its arguments from the stack, so a call has
// to pass exactly as many as the target declares.
int32_t WINAPI NoArguments() {
    ++g_calls;
    return 42;
}
int32_t WINAPI ThreeArguments(int32_t a, int32_t b, int32_t c) {
    ++g_calls;
    // Each argument has its own decimal place, so 1, 2, 3 give 123 and a swapped pair gives
    // another number.
    return a * 100 + b * 10 + c;
}
int32_t WINAPI FifteenArguments(int32_t a1, int32_t a2, int32_t a3, int32_t a4, int32_t a5, int32_t a6, int32_t a7,
                                int32_t a8, int32_t a9, int32_t a10, int32_t a11, int32_t a12, int32_t a13,
                                int32_t a14, int32_t a15) {
    ++g_calls;
    // For 1 to 15 the alternating part comes to -7 and the last argument adds 15000, giving 14993.
    // The heavy weight makes a lost fifteenth argument plain.
    return a1 - a2 + a3 - a4 + a5 - a6 + a7 - a8 + a9 - a10 + a11 - a12 + a13 - a14 + a15 * 1000;
}

TEST(CallSubroutineChecked, CallsOnlyAnAcceptedAddress) {
    g_calls = 0;
    EXPECT_EQ(CallSubroutineChecked(nullptr), 0);
    EXPECT_EQ(CallSubroutineChecked(nullptr, 1, 2), 0);
    // The counter tells a refused call from a function that ran and happened to return 0.
    EXPECT_EQ(g_calls, 0);
    EXPECT_EQ(CallSubroutineChecked(reinterpret_cast<void*>(&NoArguments)), 42);
    EXPECT_EQ(CallSubroutineChecked(reinterpret_cast<void*>(&ThreeArguments), 1, 2, 3), 123);
    EXPECT_EQ(CallSubroutineChecked(reinterpret_cast<void*>(&FifteenArguments), 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11,
                                    12, 13, 14, 15),
              1 - 2 + 3 - 4 + 5 - 6 + 7 - 8 + 9 - 10 + 11 - 12 + 13 - 14 + 15000);
    EXPECT_EQ(g_calls, 3);
}

}  // namespace
