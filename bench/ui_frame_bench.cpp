// The start window's drawing: the cost of one full frame, a burst of progress
// writes as a download makes them (with and without message processing), and
// the memory the program holds idle on its first page. Needs a display.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/program.h"
#include "runtime/test_hooks.h"
#include "runtime/units.h"
#include "ui/frame_scheduler.h"
#include "ui/start_window.h"

namespace {

void Ignore(int32_t) {}

double Ms(int64_t us) { return us / 1000.0; }

// Processes messages until the frame on screen shows the last value written.
double SettleMs(ui::StartWindow& window) {
    const int64_t start = ui::MonotonicNowUs();
    std::vector<uint32_t> expected;
    window.Render(expected);
    while (window.LastFrame() != expected && ui::MonotonicNowUs() - start < 1000000) {
        PumpMessages();
        Sleep(1);
    }
    return Ms(ui::MonotonicNowUs() - start);
}

struct Burst {
    double totalMs;
    int frames;
    double longestGapMs;  // between two frames while the writes went on
    double settleMs;
};

// Each step is one 10 KiB read of a download: messages (when pumped), the
// ring's Position written and read back, the label's Text written.
Burst RunBurst(ui::StartWindow& window, int steps, bool pump) {
    Burst b = {};
    const int framesBefore = window.FramesDrawn();
    int lastFrames = framesBefore;
    const int64_t start = ui::MonotonicNowUs();
    int64_t lastFrameAt = start;
    for (int i = 0; i < steps; ++i) {
        if (pump) PumpMessages();
        SetUnitProperty("进度条EX1", UnitProperty::Position, i * 300 / steps);
        int32_t value = GetUnitPropertyInt("进度条EX1", UnitProperty::Position);
        SetUnitProperty("标签_进度", UnitProperty::Text, std::to_string(value / 3) + "%");
        if (window.FramesDrawn() != lastFrames) {
            int64_t now = ui::MonotonicNowUs();
            b.longestGapMs = std::max(b.longestGapMs, Ms(now - lastFrameAt));
            lastFrameAt = now;
            lastFrames = window.FramesDrawn();
        }
    }
    b.totalMs = Ms(ui::MonotonicNowUs() - start);
    b.frames = window.FramesDrawn() - framesBefore;
    b.settleMs = SettleMs(window);
    return b;
}

}  // namespace

int main() {
    const HandlerBinding handlers[] = {
        {"OnStartWindowCreated", Ignore}, {"QuickInstall", Ignore},        {"CustomInstall", Ignore},
        {"OnExitClick", Ignore},          {"OnCustomLabelClick", Ignore},  {"OnCustomLabelHover", Ignore},
        {"OnBackToQuickClick", Ignore},   {"OnBackLabelHover", Ignore},    {"OnChooseFolderClick", Ignore},
        {"OnRunClick", Ignore},           {"OnUnzipProgress", Ignore},
    };
    InitRuntime(handlers);
    LoadStartWindow();
    ui::StartWindow& window = *StartWindowForTest();
    for (int i = 0; i < 20; ++i) {
        PumpMessages();
        Sleep(10);
    }

    PROCESS_MEMORY_COUNTERS memory = {};
    memory.cb = sizeof(memory);
    GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof(memory));
    std::printf("idle on the first page: working set %.1f MiB, peak %.1f MiB, skin images held %.2f MiB\n",
                memory.WorkingSetSize / 1048576.0, memory.PeakWorkingSetSize / 1048576.0,
                window.Images().BytesHeld() / 1048576.0);

    // One full frame: drawn into a buffer; and a write that changes the page's
    // title, drawn, compared with the frame before and handed to the screen.
    const char* titles[] = {"标签_软件名", "标签_软件名1", "标签_软件名2", "标签_软件名3"};
    for (int page = 0; page < 4; ++page) {
        SetUnitProperty("选择夹EX1", UnitProperty::CurrentPage, page);
        std::vector<uint32_t> pixels;
        const int rounds = 200;
        int64_t start = ui::MonotonicNowUs();
        for (int i = 0; i < rounds; ++i) window.Render(pixels);
        double render = Ms(ui::MonotonicNowUs() - start) / rounds;
        double shown = 0;
        const int writes = 40;
        for (int i = 0; i < writes; ++i) {
            Sleep(50);  // a quiet moment, so the write draws at once
            start = ui::MonotonicNowUs();
            SetUnitProperty(titles[page], UnitProperty::Text, i % 2 ? "QXrivi" : "QXrivj");
            shown += Ms(ui::MonotonicNowUs() - start);
        }
        std::printf("page %d: full frame %.2f ms rendered; a title write %.2f ms rendered and shown\n", page, render,
                    shown / writes);
    }

    SetUnitProperty("选择夹EX1", UnitProperty::CurrentPage, 2);
    Sleep(50);
    PumpMessages();
    const int steps = 10000;
    Burst pumped = RunBurst(window, steps, true);
    std::printf("%d Position+Text writes with PumpMessages: %.1f ms, %d frames (%.1f writes a frame), "
                "longest gap between frames %.1f ms, last value on screen %.1f ms after the last write\n",
                steps, pumped.totalMs, pumped.frames, 2.0 * steps / std::max(1, pumped.frames),
                pumped.longestGapMs, pumped.settleMs);
    Burst unpumped = RunBurst(window, steps, false);
    std::printf("%d Position+Text writes without messages (unpacking): %.1f ms, %d frames, "
                "longest gap between frames %.1f ms\n",
                steps, unpumped.totalMs, unpumped.frames, unpumped.longestGapMs);

    GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof(memory));
    std::printf("after the bursts: working set %.1f MiB, peak %.1f MiB\n", memory.WorkingSetSize / 1048576.0,
                memory.PeakWorkingSetSize / 1048576.0);
    return 0;
}
