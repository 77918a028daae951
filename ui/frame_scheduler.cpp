/*
 * Tracks one pending frame and at most one outstanding deadline. OnChange marks the frame, and
 * reporting it drawn or skipped clears the mark and restarts the interval.
 */
#include "ui/frame_scheduler.h"

#include <windows.h>

#include <algorithm>

namespace ui {

int64_t MonotonicNowUs() {
    static const int64_t frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    // Whole seconds and the remainder are scaled separately, so the product does not overflow at
    // large counter values.
    return now.QuadPart / frequency * 1000000 + now.QuadPart % frequency * 1000000 / frequency;
}

FrameScheduler::Action FrameScheduler::OnChange(int64_t nowUs) {
    dirty_ = true;
    if (DelayUs(nowUs) == 0) return Action::DrawNow;
    if (scheduled_) return Action::None;
    scheduled_ = true;
    return Action::Schedule;
}

bool FrameScheduler::OnDeadline() {
    scheduled_ = false;
    return dirty_;
}

void FrameScheduler::OnFrameDrawn(int64_t startUs, int64_t endUs) {
    lastFrameEnd_ = endUs;
    // A 10 ms frame gives a 30 ms interval; a 4 ms one keeps the default 15.
    interval_ = std::max(baseInterval_, kCostFactor * (endUs - startUs));
    dirty_ = false;
}

void FrameScheduler::OnFrameSkipped(int64_t endUs) {
    lastFrameEnd_ = endUs;
    dirty_ = false;
}

int64_t FrameScheduler::DelayUs(int64_t nowUs) const {
    int64_t due = lastFrameEnd_ + interval_;
    return nowUs >= due ? 0 : due - nowUs;
}

}  // namespace ui
