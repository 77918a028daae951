// When the window draws a frame after its units change: at once when the last
// frame is at least an interval old, otherwise once when the interval is up,
// or earlier when the thread is about to wait. A burst of property writes thus
// costs one frame, and the screen is never more than one interval behind. The interval grows with what a frame costs
// (under Wine handing a layered window its pixels takes ~10 ms), so drawing
// takes at most about a quarter of the time. Times are microseconds of a
// monotonic clock.
#pragma once

#include <cstdint>

namespace ui {

// Microseconds of the performance counter.
int64_t MonotonicNowUs();

class FrameScheduler {
public:
    enum class Action { None, DrawNow, Schedule };

    explicit FrameScheduler(int64_t intervalUs = 15000) : baseInterval_(intervalUs), interval_(intervalUs) {}

    // Something visible changed at now.
    Action OnChange(int64_t nowUs);
    // The scheduled moment has come: true when a frame is to be drawn.
    bool OnDeadline();
    // A frame was drawn from start to end.
    void OnFrameDrawn(int64_t startUs, int64_t endUs);
    // A frame was rendered but showed nothing new; the interval stays.
    void OnFrameSkipped(int64_t endUs);

    // The pending frame is drawn before its scheduled moment, which is given up.
    void Unschedule() { scheduled_ = false; }

    // Time until a frame may be drawn, 0 when it may be now.
    int64_t DelayUs(int64_t nowUs) const;
    // A frame is pending and its interval is up.
    bool Due(int64_t nowUs) const { return dirty_ && DelayUs(nowUs) == 0; }
    bool Dirty() const { return dirty_; }
    bool Scheduled() const { return scheduled_; }
    int64_t IntervalUs() const { return interval_; }

private:
    static constexpr int kCostFactor = 3;
    int64_t baseInterval_;
    int64_t interval_;
    int64_t lastFrameEnd_ = INT64_MIN / 2;
    bool dirty_ = false;
    bool scheduled_ = false;
};

}  // namespace ui
