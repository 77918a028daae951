// The start window's frames around the program's waits, in-process on the
// real window: a written value is on screen before each call of ours that
// blocks, and a download's progress reports draw few frames.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "download/http_downloader.h"
#include "installer/globals.h"
#include "installer/handlers.h"
#include "runtime/net_services.h"
#include "runtime/program.h"
#include "runtime/test_hooks.h"
#include "runtime/units.h"
#include "runtime/zip_unit.h"
#include "tests/installer/start_window_fixture.h"
#include "tests/tools/test_support.h"
#include "ui/frame_scheduler.h"
#include "ui/start_window.h"

namespace {

// Nothing listens there: the connection is refused at once.
constexpr char kRefusedUrl[] = "http://127.0.0.1:1/qfa/shuju/yxtx.zip";

ui::StartWindow& Window() { return *StartWindowForTest(); }

bool ScreenShowsCurrentState() {
    std::vector<uint32_t> now;
    Window().Render(now);
    return Window().LastFrame() == now;
}

bool g_shownWhenBoxOpened = false;
int AnswerOkNotingTheScreen(const TextValue&, uint32_t, const TextValue&, HWND) {
    g_shownWhenBoxOpened = ScreenShowsCurrentState();
    return IDOK;
}

class FrameBeforeWait : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        InitRuntime(StartWindowHandlers(OnUnzipProgress));
        CreateDownloader();
        LoadStartWindow();
    }
    void SetUp() override {
        ASSERT_NE(GetWindowHandle(), nullptr);
        SetUnitProperty("选择夹EX1", UnitProperty::CurrentPage, 0);
        ShowPendingFrame();
    }

    // A frame drawn, then a page switch within its interval that is only
    // scheduled, as the custom install's is after the click's own frame. Tried
    // again when the thread was held up so long that the switch was drawn at once.
    static void LeaveAFramePending() {
        for (int attempt = 0; attempt < 5; ++attempt) {
            SetUnitProperty("选择夹EX1", UnitProperty::CurrentPage, 1);
            ShowPendingFrame();
            SetUnitProperty("选择夹EX1", UnitProperty::CurrentPage, 2);
            if (!ScreenShowsCurrentState()) return;
        }
        FAIL() << "every page switch was drawn at once";
    }
};

}  // namespace

TEST_F(FrameBeforeWait, EachBlockingCallShowsThePendingFrameFirst) {
    const std::string folder = TestFolder();
    const struct {
        const char* call;
        std::function<void()> run;
    } waits[] = {
        {"Download", [] { g_downloader->Download(kRefusedUrl, TestFolder() + "refused.zip"); }},
        {"QueryContentLength", [] { QueryContentLength(kRefusedUrl); }},
        {"HttpGetBytes", [] { HttpGetBytes(kRefusedUrl); }},
        {"UnzipToFolder", [&] { UnzipToFolder("ZIP压缩1", folder + "no-such.zip", folder + "no-such\\"); }},
        {"ExtractZipArchive", [&] { ExtractZipArchive(folder + "no-such.zip", folder + "no-such\\", nullptr); }},
    };
    for (const auto& wait : waits) {
        SCOPED_TRACE(wait.call);
        ASSERT_NO_FATAL_FAILURE(LeaveAFramePending());
        const int frames = Window().FramesDrawn();
        wait.run();
        EXPECT_TRUE(ScreenShowsCurrentState());
        EXPECT_EQ(Window().FramesDrawn(), frames + 1);
        wait.run();  // nothing pending: nothing drawn
        EXPECT_EQ(Window().FramesDrawn(), frames + 1);
    }

    ASSERT_NO_FATAL_FAILURE(LeaveAFramePending());
    SetMessageBoxAnswerForTest(AnswerOkNotingTheScreen);
    g_shownWhenBoxOpened = false;
    ShowMessageBox("您确定现在退出安装吗？", MB_OKCANCEL, "提示", GetWindowHandle());
    SetMessageBoxAnswerForTest(nullptr);
    EXPECT_TRUE(g_shownWhenBoxOpened) << "ShowMessageBox";
}

TEST_F(FrameBeforeWait, ADownloadsProgressReportsDrawFewFramesAndTheLastIsShownBeforeTheNextWait) {
    SetUnitProperty("选择夹EX1", UnitProperty::CurrentPage, 2);
    ShowPendingFrame();
    const int before = Window().FramesDrawn();
    const int64_t start = ui::MonotonicNowUs();
    // 64 MiB in 10240-byte reads, one report after each, as Download makes them.
    const int64_t total = 64 << 20;
    const std::string totalText = std::to_string(total);
    for (int64_t received = 10240; received < total + 10240; received += 10240) {
        const std::string receivedText = std::to_string(std::min(received, total));
        OnAvatarPackProgress(totalText.c_str(), receivedText.c_str(), 10, receivedText.c_str());
    }
    const int64_t elapsedUs = ui::MonotonicNowUs() - start;
    const int frames = Window().FramesDrawn() - before;
    // One frame a frame interval (15 ms at least) at most, whatever the number of writes.
    EXPECT_LE(frames, 1 + elapsedUs / 15000) << elapsedUs << " us";
    EXPECT_EQ(GetUnitPropertyInt("进度条EX1", UnitProperty::Position), 100);
    EXPECT_EQ(GetUnitPropertyText("标签_进度", UnitProperty::Text), "33%");
    HttpGetBytes(kRefusedUrl);  // the next download step
    EXPECT_TRUE(ScreenShowsCurrentState());
}
