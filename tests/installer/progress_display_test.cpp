// The progress handlers on the real start window, loaded in-process from the
// compiled-in window description.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>

#include "installer/handlers.h"
#include "runtime/program.h"
#include "runtime/units.h"
#include "runtime/zip_unit.h"
#include "tests/installer/start_window_fixture.h"
#include "tests/tools/test_support.h"

namespace {

// The tests share one window and never reset the ring, so a test that needs a known start sets it
// with a handler call first.
class ProgressDisplay : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The unzip handler has to be in the table here, because UnzipToFolder reaches it through
        // the runtime; the download handlers are called directly.
        InitRuntime(StartWindowHandlers(OnUnzipProgress));
        LoadStartWindow();
    }
    void SetUp() override { ASSERT_NE(GetWindowHandle(), nullptr); }

    // Reads the position back from the control, which keeps it within 0 to 300, so a value written
    // outside that range comes back as the nearer end.
    static int32_t Ring() { return GetUnitPropertyInt("进度条EX1", UnitProperty::Position); }
    static std::string Label() { return GetUnitPropertyText("标签_进度", UnitProperty::Text); }
};

using DownloadHandler = int32_t(WINAPI*)(const char*, const char*, int32_t, const char*);

}  // namespace

TEST_F(ProgressDisplay, DownloadHandlersDriveTheirThirdOfTheRing) {
    // The ring runs to 300, with bases 0, 100 and 200 for the three downloads. To the base comes
    // received * 100 / total, truncated, and the label is a third of the ring, truncated again: 2
    // of 3 bytes of the cosmetic pack give 100 + 66 = 166 and 55%. A total of 0 adds nothing to
    // the base.
    struct Case {
        const char* what;
        DownloadHandler handler;
        const char* total;
        const char* received;
        int32_t ring;
        const char* label;
    };
    const Case cases[] = {
        {"avatar pack at start", OnAvatarPackProgress, "200", "0", 0, "0%"},
        {"avatar pack at half", OnAvatarPackProgress, "200", "100", 50, "16%"},
        {"avatar pack complete", OnAvatarPackProgress, "200", "200", 100, "33%"},
        {"cosmetic pack at half", OnCosmeticPackProgress, "200", "100", 150, "50%"},
        {"executable complete", OnClientExeProgress, "200", "200", 300, "100%"},
        {"ring at 57 shows 19%", OnAvatarPackProgress, "100", "57", 57, "19%"},
        {"a third is truncated, not rounded", OnAvatarPackProgress, "3", "1", 33, "11%"},
        {"two thirds of the cosmetic pack", OnCosmeticPackProgress, "3", "2", 166, "55%"},
        {"no length: avatar pack stays at its base", OnAvatarPackProgress, "0", "512", 0, "0%"},
        {"no length: cosmetic pack stays at its base", OnCosmeticPackProgress, "0", "512", 100, "33%"},
        {"no length: executable stays at its base", OnClientExeProgress, "0", "512", 200, "66%"},
        {"null texts count as 0", OnAvatarPackProgress, nullptr, nullptr, 0, "0%"},
        {"null texts on the executable", OnClientExeProgress, nullptr, nullptr, 200, "66%"},
        {"null total with bytes received", OnCosmeticPackProgress, nullptr, "4096", 100, "33%"},
        {"not digits count as 0", OnCosmeticPackProgress, "abc", "12", 100, "33%"},
        {"more than announced is not clamped", OnAvatarPackProgress, "200", "300", 150, "50%"},
        {"beyond the ring's end reads back 300", OnClientExeProgress, "200", "400", 300, "100%"},
        {"negative length reads back 0", OnAvatarPackProgress, "-100", "50", 0, "0%"},
        // 1234567890123 * 100 has low 32 bits 0x860E4A4C, a negative int32.
        {"low 32 bits of a huge per cent", OnAvatarPackProgress, "1", "1234567890123", 0, "0%"},
        // 99999999999 * 100 has low 32 bits 1316134812.
        {"low 32 bits, positive", OnCosmeticPackProgress, "1", "99999999999", 300, "100%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.handler(c.total, c.received, 10, c.received), 0);
        // Each call sets the position outright, so the ring may also fall from one case to the
        // next, as from 300 to 57.
        EXPECT_EQ(Ring(), c.ring);
        EXPECT_EQ(Label(), c.label);
    }
}

TEST_F(ProgressDisplay, DownloadHandlerIsCallableAsTheDownloaderCallsIt) {
    // Download calls the routine through CallWindowProcA with its four 32-bit arguments.
    const char* total = "400";
    // The address travels in a UINT below, which holds a whole pointer only in a 32-bit build.
    const char* received = "100";
    // Through void (*)(), the one cast that -Wcast-function-type accepts.
    auto proc = reinterpret_cast<WNDPROC>(reinterpret_cast<void (*)()>(OnClientExeProgress));
    // The window handle carries the total, the message number the received text, and the last two
    // parameters the remaining arguments in order.
    LRESULT result = CallWindowProcA(proc, reinterpret_cast<HWND>(const_cast<char*>(total)),
                                     static_cast<UINT>(reinterpret_cast<uintptr_t>(received)), 10,
                                     reinterpret_cast<LPARAM>(received));
    EXPECT_EQ(result, 0);
    // 200 + 100 * 100 / 400 = 225, and a third of that is 75.
    EXPECT_EQ(Ring(), 225);
    EXPECT_EQ(Label(), "75%");
}

// Unpacking uses the ring's first 100 steps, but its label shows the percent itself, not a third
// of the ring.
TEST_F(ProgressDisplay, UnzipHandlerShowsTheUnpackingsOwnPercent) {
    const struct {
        int32_t percent;
        int32_t ring;
        const char* label;
    } cases[] = {{0, 0, "0%"}, {14, 14, "14%"}, {57, 57, "57%"}, {100, 100, "100%"}};
    // Starts from a full ring, so that the first case, 0, has to bring it down.
    OnClientExeProgress("200", "200", 10, "200");
    ASSERT_EQ(Ring(), 300);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percent);
        OnUnzipProgress(c.percent);
        EXPECT_EQ(Ring(), c.ring);
        EXPECT_EQ(Label(), c.label);
    }
}

TEST_F(ProgressDisplay, DownloadHandlersProcessPendingMessagesAndTheUnzipHandlerDoesNot) {
    HWND counter = AppMessageCounter();
    ASSERT_NE(counter, nullptr);
    // This message must still be waiting after OnUnzipProgress, which is what the zero count
    // shows.
    PostMessageA(counter, WM_APP, 0, 0);
    g_appMessagesSeen = 0;
    OnUnzipProgress(50);
    EXPECT_EQ(g_appMessagesSeen, 0);
    // A pass right after one that found the queue empty leaves it alone: the
    // earlier tests' handlers may have made such a pass just now.
    Sleep(2 * kQuietPassMs);
    // Takes out the message the unzip handler left in the queue; the first download handler would
    // otherwise count two.
    PumpMessages();
    g_appMessagesSeen = 0;
    int expected = 0;
    for (DownloadHandler handler : {OnAvatarPackProgress, OnCosmeticPackProgress, OnClientExeProgress}) {
        PostMessageA(counter, WM_APP, 0, 0);
        handler("10", "5", 10, "5");
        EXPECT_EQ(g_appMessagesSeen, ++expected);
    }
}

// Goes through UnzipToFolder, so it also covers the call of the registered handler. The ring is
// set to 300 first, so the final 100 can only come from the unpacking.
TEST_F(ProgressDisplay, UnpackingThroughTheZipUnitEndsAtAThirdOfTheRing) {
    OnClientExeProgress("200", "200", 10, "200");
    ASSERT_EQ(Ring(), 300);
    EXPECT_TRUE(
        UnzipToFolder("ZIP压缩1", TestFolder() + "zip-fixtures\\美化.zip", TestFolder() + "zip-out-progress\\"));
    EXPECT_EQ(Ring(), 100);
    EXPECT_EQ(Label(), "100%");
}
