// The start window in-process: the real window description and images, a
// hidden window fed with mouse and key messages, and the rendered surface
// read back pixel by pixel (Wine does not blend per-pixel alpha on screen).
#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "render_dump.h"
#include "ui/frame_scheduler.h"
#include "ui/start_window.h"
#include "ui/window_description.h"

namespace {

// One event as the sink received it. The defaulted equality lets a test compare a whole vector, so
// the count, order, unit and argument of the events are checked in one expectation.
struct Raised {
    int unit;
    ui::Event event;
    int32_t argument;
    bool operator==(const Raised&) const = default;
};

// Appends events in the order the window raises them. It does not clear itself; Take and Clicks
// drain it, so whatever a test leaves undrained shows up in its next check.
struct RecordingSink : ui::EventSink {
    std::vector<Raised> events;
    void OnUnitEvent(int unit, ui::Event event, int32_t argument) override {
        events.push_back({unit, event, argument});
    }
    // Does nothing because the tests ask Exists() whether the window is gone.
    void OnWindowDestroyed() override {}
};

// Pixels are 0xAARRGGBB, so the shift leaves the top byte: 0xFF398DFF gives 255.
uint32_t Alpha(uint32_t p) { return p >> 24; }

// The +1 keeps the backslash at the end of the folder. Without any backslash find_last_of gives
// npos, npos + 1 wraps to 0, and the name comes back relative.
std::string OutputPath(const std::string& name) {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string p(path);
    return p.substr(0, p.find_last_of('\\') + 1) + name;
}

class StartWindowTest : public ::testing::Test {
protected:
    // Each test begins with its own hidden window. The two zeros are not used, since Load applies
    // a position only when show is true.
    void SetUp() override { Load(0, 0); }

    // The description of the program, optionally moved (a visible window is
    // kept off the screen that the click tests share).
    void Load(int left, int top, bool show = false) {
        // A second Load inside a test replaces the window made by SetUp. The sink is kept, so
        // events recorded earlier stay in it.
        window_ = std::make_unique<ui::StartWindow>();
        ui::WindowDescription description;
        // A fatal assertion leaves only the function it stands in, which must return void. In
        // SetUp such a failure also keeps the test body from running; after a Load called from a
        // test, the test goes on.
        ASSERT_TRUE(ui::ParseWindowDescription(ui::LoadResourceBytes("WINDOW_DESCRIPTION"), description));
        if (show) {
            // The position goes into the description before Create reads it.
            description.left = left;
            description.top = top;
        }
        ASSERT_TRUE(window_->Create(description, &sink_));
        if (show) window_->Show();
    }

    // Returns a value, so it can't use a fatal assertion: an unknown name is reported with its
    // text and the negative index still goes back to the caller.
    int U(const char* name) {
        int unit = window_->FindUnit(name);
        EXPECT_GE(unit, 0) << name;
        return unit;
    }
    // UnitRect, the mouse messages and the rendered pixels share one origin, so this point serves
    // both for clicking and for reading colours. Left 60 and right 100 would give x = 80.
    POINT Centre(int unit) {
        RECT rc = window_->UnitRect(unit);
        return {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    }
    // Switches pages through the same property write the program uses, on the tab panel rather
    // than on the window.
    void Page(int page) { ASSERT_TRUE(window_->SetInt(U("选择夹EX1"), ui::Property::CurrentPage, page)); }
    // Renders the current state afresh into a buffer of its own. LastFrame is the other half of
    // the comparison: it holds what was last drawn, so the two differ while a frame is pending.
    std::vector<uint32_t> Render() {
        std::vector<uint32_t> pixels;
        window_->Render(pixels);
        return pixels;
    }
    // Rows run from the top, 440 pixels each: (42, 31) is index 31 * 440 + 42 = 13682. Nothing
    // checks the range, so x must be within 0 to 439 and y within 0 to 539.
    uint32_t At(const std::vector<uint32_t>& pixels, int x, int y) { return pixels[static_cast<size_t>(y) * 440 + x]; }
    // SendMessage runs the window procedure before it returns, so the events of a message are
    // already in the sink on the next line and no message loop is needed.
    void Send(UINT message, int x, int y, WPARAM keys = 0) {
        SendMessageW(window_->Handle(), message, keys, MAKELPARAM(x, y));
    }
    void Move(POINT p) { Send(WM_MOUSEMOVE, p.x, p.y); }
    // Moves first, as a real pointer would. On a link this also records a HoverChanged, which is
    // why tests of clicks read the sink through Clicks.
    void Click(POINT p) {
        Send(WM_MOUSEMOVE, p.x, p.y);
        Send(WM_LBUTTONDOWN, p.x, p.y, MK_LBUTTON);
        Send(WM_LBUTTONUP, p.x, p.y);
    }
    // Processes messages until the screen shows the current state (at most 2 s).
    bool PumpUntilShown() {
        const DWORD start = GetTickCount();
        MSG msg;
        // The unsigned difference stays right when the tick counter wraps around to zero.
        while (GetTickCount() - start < 2000) {
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
            // Checked only after the queue has been emptied, so a frame timer that is already due
            // gets its chance first.
            if (window_->LastFrame() == Render()) return true;
            Sleep(5);
        }
        return false;
    }
    // Swapping leaves the sink empty, so each call returns just the events raised since the last
    // one.
    std::vector<Raised> Take() {
        std::vector<Raised> events;
        events.swap(sink_.events);
        return events;
    }
    // Drains the whole sink, not only the clicks: hover events are dropped here and a following
    // Take won't see them. Two calls in a row give an empty second result.
    std::vector<Raised> Clicks() {
        std::vector<Raised> clicks;
        for (const Raised& r : Take()) {
            if (r.event == ui::Event::Clicked) clicks.push_back(r);
        }
        return clicks;
    }

    // Declared before the window, which holds a pointer to it. Members are destroyed in reverse
    // order, so the sink outlives the window.
    RecordingSink sink_;
    std::unique_ptr<ui::StartWindow> window_;
};

// Description and images ----------------------------------------------------------

TEST_F(StartWindowTest, HoldsTheTwentySixUnitsOnTheirPages) {
    EXPECT_EQ(window_->UnitCount(), 25);  // the window itself is the 26th
    const struct {
        const char* name;
        // -1 marks a unit that belongs to no page; others carry the page number 0 to 3.
        int page;
    } pages[] = {
        {"窗口EX1", -1},          {"选择夹EX1", -1},        {"图片按钮_退出", -1},  {"ZIP压缩1", -1},
        {"图片框EX3", 0},         {"标签_软件名", 0},       {"按钮_快速安装", 0},   {"标签_自定义安装", 0},
        {"图片框EX1", 1},         {"图片框EX2", 1},         {"标签_软件名1", 1},    {"标签EX2", 1},
        {"编辑框_自定义目录", 1}, {"图片按钮_目录选择", 1}, {"按钮_自定义安装", 1}, {"标签_返回快速安装", 1},
        {"图片框EX5", 2},         {"标签_软件名2", 2},      {"进度条EX1", 2},       {"标签_进度", 2},
        {"标签_提示文本", 2},     {"图片框EX6", 3},         {"标签_软件名3", 3},    {"图片框EX4", 3},
        {"按钮_运行", 3},
    };
    for (const auto& p : pages) EXPECT_EQ(window_->Unit(U(p.name)).desc.page, p.page) << p.name;
}

TEST_F(StartWindowTest, DescriptionCarriesFortyEightImagesAndTheEmblemIsScaledNotKept) {
    int images = 0;
    std::set<std::string> files;
    for (int i = 0; i < window_->UnitCount(); ++i) {
        const auto& look = window_->Unit(i).look;
        // The set counts a file once per unit, even if several states of that unit name it. The
        // total of 48 still counts a file again for every further unit that uses it, while the
        // files set merges those.
        std::set<std::string> ofUnit(look.images.begin(), look.images.end());
        images += static_cast<int>(ofUnit.size());
        files.insert(ofUnit.begin(), ofUnit.end());
    }
    EXPECT_EQ(images, 48);
    for (const std::string& f : files) EXPECT_TRUE(window_->Images().Exists(f)) << f;

    const auto& store = window_->Images();
    // The emblem is held at the three sizes asked for here. At 1600 by 1600 and four bytes a pixel
    // it alone would take 10,240,000 bytes, far above the limit of 2 MiB checked below.
    for (auto [w, h] : {std::pair{120, 120}, {96, 96}, {30, 30}}) EXPECT_NE(store.Find("emblem.png", w, h), nullptr);
    EXPECT_EQ(store.Find("emblem.png", 1600, 1600), nullptr);
    EXPECT_NE(store.Find("tick.png", 120, 120), nullptr);
    // Decoded once per file, never per picture box.
    std::set<std::string> drawn;
    for (int i = 0; i < window_->UnitCount(); ++i) {
        const auto& look = window_->Unit(i).look;
        // Only these two kinds have their look.image counted as drawn. The state, track and fill
        // images are collected for every unit, with empty names left out.
        if (window_->Unit(i).desc.kind == ui::UnitKind::WindowEx ||
            window_->Unit(i).desc.kind == ui::UnitKind::PictureBoxEx)
            drawn.insert(look.image);
        for (const std::string* f : {&look.normal, &look.hover, &look.pressed, &look.track, &look.fill}) {
            if (!f->empty()) drawn.insert(*f);
        }
    }
    // Equality catches both directions: a file decoded twice makes the count too high, and one
    // skipped makes it too low.
    EXPECT_EQ(store.DecodeCount(), static_cast<int>(drawn.size()));
    EXPECT_LT(store.BytesHeld(), 2u * 1024 * 1024);
}

TEST_F(StartWindowTest, MissingImageFailsCreation) {
    ui::WindowDescription description;
    ASSERT_TRUE(ui::ParseWindowDescription(ui::LoadResourceBytes("WINDOW_DESCRIPTION"), description));
    // The name is changed after parsing and before Create, so it is the creation that meets the
    // missing file. Index 4 must stay a unit that uses its image style.
    description.units[4].style["image"] = "no_such_image.png";
    ui::StartWindow window;
    EXPECT_FALSE(window.Create(description, &sink_));
}

// The look ---------------------------------------------------------------------

TEST_F(StartWindowTest, BackgroundIsAWhiteCardInAFadingShadowWithAClearMargin) {
    for (int page = 0; page < 4; ++page) {
        Page(page);
        auto px = Render();
        const char* names[] = {"render-page0.png", "render-page1.png", "render-page2.png", "render-page3.png"};
        // Saved before the pixel checks, so the picture is there to look at when one of them stops
        // the test.
        SaveRenderPng(OutputPath(names[page]), px, 440, 540);
        // The card's top strip (but on the custom page's header) and bottom strip hold no unit.
        for (int y : page == 1 ? std::vector<int>{508} : std::vector<int>{31, 35, 508}) {
            // The card covers x from 30 to 409. Starting at 42 and ending at 397 keeps the check
            // 12 pixels clear of both sides and so away from the corners.
            for (int x = 42; x < 398; ++x) ASSERT_EQ(At(px, x, y), 0xFFFFFFFFu) << x << "," << y;
        }
        for (int y = 0; y < 540; ++y) {
            for (int x = 0; x < 440; ++x) {
                // The shadow is 18 pixels wide around the card: 30 - 18 = 12 on the left and top,
                // 410 + 18 = 428 on the right, 510 + 18 = 528 at the bottom. Beyond that each
                // pixel must be fully transparent.
                if (x < 12 || x >= 428 || y < 12 || y >= 528) {
                    ASSERT_EQ(At(px, x, y), 0u) << x << "," << y;
                }
            }
        }
        // Across each edge's middle: alpha 36 down to 1 over 18 pixels, black.
        struct Edge {
            // Start is the first shadow pixel outside the card, and (dx, dy) is the step away from
            // it.
            int x, y, dx, dy;
        } edges[] = {{29, 270, -1, 0}, {410, 270, 1, 0}, {220, 29, 0, -1}, {220, 510, 0, 1}};
        for (const Edge& e : edges) {
            // One above the highest alpha allowed, so that the first pixel passes the strictly
            // falling check too.
            uint32_t previous = 37;
            for (int step = 0; step < 18; ++step) {
                uint32_t p = At(px, e.x + e.dx * step, e.y + e.dy * step);
                EXPECT_GE(Alpha(p), 1u);
                EXPECT_LE(Alpha(p), 36u);
                EXPECT_LT(Alpha(p), previous) << "step " << step;
                EXPECT_EQ(p & 0x00FFFFFFu, 0u);
                previous = Alpha(p);
            }
            // Step 18 is the first pixel past the shadow: on the left 29 - 18 = 11, inside the
            // clear margin.
            EXPECT_EQ(At(px, e.x + e.dx * 18, e.y + e.dy * 18), 0u);
        }
    }
}

TEST_F(StartWindowTest, ButtonFacesFollowThePointer) {
    const struct {
        const char* name;
        int page;
    } buttons[] = {{"按钮_快速安装", 0}, {"按钮_自定义安装", 1}, {"按钮_运行", 3}};
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.name);
        Page(b.page);
        int unit = U(b.name);
        RECT rc = window_->UnitRect(unit);
        // Eight pixels in from the left edge, where no glyph can change the colour that is
        // compared exactly.
        POINT face = {rc.left + 8, (rc.top + rc.bottom) / 2};  // beside the text
        EXPECT_EQ(At(Render(), face.x, face.y), 0xFF398DFFu);
        Move(Centre(unit));
        EXPECT_EQ(At(Render(), face.x, face.y), 0xFF39A4FFu);
        Send(WM_LBUTTONDOWN, Centre(unit).x, Centre(unit).y, MK_LBUTTON);
        EXPECT_EQ(At(Render(), face.x, face.y), 0xFF3968FFu);
        Send(WM_LBUTTONUP, Centre(unit).x, Centre(unit).y);
        // The pointer is still over the button after the release, so the hover face comes back,
        // not the normal one.
        EXPECT_EQ(At(Render(), face.x, face.y), 0xFF39A4FFu);
        // Also empties the sink for the next button.
        EXPECT_EQ(Clicks(), (std::vector<Raised>{{unit, ui::Event::Clicked, 0}}));
        // The button's text is white in its middle.
        auto px = Render();
        bool white = false;
        // Needs at least one fully covered glyph pixel on the middle row; blended edge pixels
        // don't count.
        for (int x = rc.left; x < rc.right; ++x) white |= At(px, x, (rc.top + rc.bottom) / 2) == 0xFFFFFFFFu;
        EXPECT_TRUE(white);
        // (5, 5) lies in the clear margin outside the card. Leaving the button ends its hover
        // state before the next page is shown.
        Move({5, 5});
    }
}

TEST_F(StartWindowTest, RingFillsClockwiseFromTheTopByPosition) {
    Page(2);
    const int ring = U("进度条EX1");
    const POINT c = Centre(ring);
    // Samples one pixel at radius 70, with 0 degrees at the top and angles growing clockwise: sine
    // moves x to the right and cosine moves y up. The 0.5 turns a point in continuous coordinates
    // into the index of the pixel whose centre is nearest.
    auto filled = [&](const std::vector<uint32_t>& px, double degrees) {
        double a = degrees * 3.14159265358979 / 180;
        uint32_t p = At(px, static_cast<int>(std::lround(c.x + 70 * std::sin(a) - 0.5)),
                        static_cast<int>(std::lround(c.y - 70 * std::cos(a) - 0.5)));
        // White has equal channels, so it gives 255 > 315 and counts as unfilled. The margin of 60
        // keeps faintly tinted pixels out as well.
        return (p & 0xFF) > ((p >> 16) & 0xFF) + 60;  // blue, not the white track
    };
    // The range of 300 spans the full circle, 1.2 degrees a step: 75 gives 90 degrees and 150
    // gives 180. Values outside the range draw as the nearer end, -1 as empty and 301 as full.
    const struct {
        int position;
        int filledUpTo;  // degrees
    } cases[] = {{0, 0}, {150, 180}, {300, 360}, {-1, 0}, {301, 360}, {75, 90}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.position);
        ASSERT_TRUE(window_->SetInt(ring, ui::Property::Position, k.position));
        auto px = Render();
        // Samples 5, 15, up to 355, so none falls on the seam at the top.
        for (double deg = 5; deg < 360; deg += 10) {
            bool expected = deg < k.filledUpTo;
            // Skips the samples next to the end of the fill, where the colour is blended: for 180
            // degrees these are 175 and 185.
            if (std::fabs(deg - k.filledUpTo) < 6) continue;  // the soft edge
            EXPECT_EQ(filled(px, deg), expected) << deg << " degrees";
        }
    }
    // The last case left the ring at 75, so it is filled again for the picture.
    ASSERT_TRUE(window_->SetInt(ring, ui::Property::Position, 300));
    SaveRenderPng(OutputPath("render-ring-full.png"), Render(), 440, 540);
}

// Darkest pixel in a box and whether every changed pixel there is a grey.
struct Ink {
    // Stays 255 when the box holds no ink; tests check the pixel count as well.
    uint32_t darkest = 255;
    int pixels = 0;
    bool grey = true;
};

// Works only on the white card, as anything that isn't pure white counts as ink, shadow and blue
// header included. The box is cut to the 440 by 540 surface first, and its right and bottom edges
// are exclusive.
Ink InkIn(const std::vector<uint32_t>& px, RECT box) {
    Ink ink;
    for (int y = std::max<int>(box.top, 0); y < std::min<int>(box.bottom, 540); ++y) {
        for (int x = std::max<int>(box.left, 0); x < std::min<int>(box.right, 440); ++x) {
            uint32_t p = px[static_cast<size_t>(y) * 440 + x];
            if (p == 0xFFFFFFFFu) continue;
            ++ink.pixels;
            uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            // Once cleared, the flag stays cleared. Coloured fringes from subpixel text smoothing
            // would fail here, and so would a pixel that isn't opaque.
            if (r != g || g != b || Alpha(p) != 255) ink.grey = false;
            // Compares the red channel alone, which stands for all three as long as the pixels are
            // grey.
            ink.darkest = std::min(ink.darkest, r);
        }
    }
    return ink;
}

TEST_F(StartWindowTest, LabelTextIsDrawnInItsColourAndOpacity) {
    const struct {
        const char* name;
        int page;
        // The result is 255 - 133 * opacity, since 0x7A is 122 and 255 - 122 = 133. Full opacity
        // keeps 0x7A; 0x97 (151) corresponds to about 0.78 and 0xB1 (177) to about 0.59.
        uint32_t darkest;  // 0x7A blended over white at the label's opacity
    } labels[] = {
        {"标签_软件名", 0, 0x7A},  {"标签_自定义安装", 0, 0x7A}, {"标签EX2", 1, 0x7A},
        {"标签_软件名2", 2, 0x97}, {"标签_进度", 2, 0x7A},       {"标签_提示文本", 2, 0xB1},
    };
    for (const auto& l : labels) {
        SCOPED_TRACE(l.name);
        Page(l.page);
        Ink ink = InkIn(Render(), window_->UnitRect(U(l.name)));
        // Makes sure that text was drawn at all before its colour is judged.
        EXPECT_GT(ink.pixels, 20);
        EXPECT_TRUE(ink.grey);
        // Two levels of tolerance leave room for rounding in the blend.
        EXPECT_NEAR(static_cast<int>(ink.darkest), static_cast<int>(l.darkest), 2);
    }
    // The white title on the blue header of the custom page.
    Page(1);
    auto px = Render();
    RECT title = window_->UnitRect(U("标签_软件名1"));
    // InkIn skips white and would count the header as ink, so white glyph pixels are counted
    // directly here.
    int white = 0;
    for (int y = title.top; y < title.bottom; ++y)
        for (int x = title.left; x < title.right; ++x) white += At(px, x, y) == 0xFFFFFFFFu;
    EXPECT_GT(white, 20);
}

TEST_F(StartWindowTest, TextColourWritesRecolourTheLink) {
    int link = U("标签_自定义安装");
    // Colours travel through the signed integer property, so the value is cast on the way in and
    // cast back before comparing; 0xFF000000 is negative as an int32_t.
    ASSERT_TRUE(window_->SetInt(link, ui::Property::TextColor, static_cast<int32_t>(0xFF000000)));
    EXPECT_EQ(InkIn(Render(), window_->UnitRect(link)).darkest, 0u);
    int32_t color = 0;
    ASSERT_TRUE(window_->GetInt(link, ui::Property::TextColor, color));
    EXPECT_EQ(static_cast<uint32_t>(color), 0xFF000000u);
    ASSERT_TRUE(window_->SetInt(link, ui::Property::TextColor, static_cast<int32_t>(0xFF7A7A7A)));
    EXPECT_EQ(InkIn(Render(), window_->UnitRect(link)).darkest, 0x7Au);
}

TEST_F(StartWindowTest, LongTextWrapsPastTheLabelsBoxUnclipped) {
    Page(2);
    int status = U("标签_提示文本");
    RECT box = window_->UnitRect(status);
    // Centred both ways: three lines reach out above and below the 40-pixel box.
    RECT above = {box.left, box.top - 25, box.right, box.top},
         below = {box.left, box.bottom, box.right, box.bottom + 25};
    // Both strips start out blank, so ink found there after the write can only come from the
    // longer text.
    EXPECT_EQ(InkIn(Render(), above).pixels, 0);
    EXPECT_EQ(InkIn(Render(), below).pixels, 0);
    ASSERT_TRUE(window_->SetText(status, ui::Property::Text,
                                 "正在下载安装文件，请稍候，这一步需要一些时间，下载完成后会自动解压并创建快捷方式，"
                                 "然后就可以运行了"));
    auto px = Render();
    SaveRenderPng(OutputPath("render-wrapped.png"), px, 440, 540);
    EXPECT_GT(InkIn(px, above).pixels, 20);
    EXPECT_GT(InkIn(px, below).pixels, 20);
    // Every line stays within the label's width.
    EXPECT_EQ(InkIn(px, {31, box.top - 30, box.left - 1, box.bottom + 30}).pixels, 0);
    // The side strips stay inside the card, whose columns are 30 to 409, because the shadow beyond
    // it would count as ink.
    EXPECT_EQ(InkIn(px, {box.right + 1, box.top - 30, 409, box.bottom + 30}).pixels, 0);
}

TEST_F(StartWindowTest, DisabledCloseButtonKeepsItsNormalImage) {
    int exit = U("图片按钮_退出");
    RECT rc = window_->UnitRect(exit);
    // Copies the button's rectangle so that states are compared as whole pictures, without
    // depending on particular colours in the images.
    auto crop = [&](const std::vector<uint32_t>& px) {
        std::vector<uint32_t> out;
        for (int y = rc.top; y < rc.bottom; ++y)
            for (int x = rc.left; x < rc.right; ++x) out.push_back(At(px, x, y));
        return out;
    };
    // Taken before any mouse message, as the reference that the disabled button is compared with
    // later.
    auto normal = crop(Render());
    Move(Centre(exit));
    auto hover = crop(Render());
    EXPECT_NE(hover, normal);
    Send(WM_LBUTTONDOWN, Centre(exit).x, Centre(exit).y, MK_LBUTTON);
    auto pressed = crop(Render());
    EXPECT_NE(pressed, hover);
    Send(WM_LBUTTONUP, Centre(exit).x, Centre(exit).y);
    // Drops the click made while the button was enabled, so that the last check sees only what
    // happens after disabling.
    Take();

    ASSERT_TRUE(window_->SetInt(exit, ui::Property::Disabled, 1));
    // The pointer is still over the button from the release above. Leaving and coming back makes
    // it enter the button while disabled, which must not bring up the hover image.
    Move({5, 5});
    Move(Centre(exit));
    EXPECT_EQ(crop(Render()), normal);
    Send(WM_LBUTTONDOWN, Centre(exit).x, Centre(exit).y, MK_LBUTTON);
    EXPECT_EQ(crop(Render()), normal);
    Send(WM_LBUTTONUP, Centre(exit).x, Centre(exit).y);
    EXPECT_TRUE(Clicks().empty());
}

// Properties -------------------------------------------------------------------

TEST_F(StartWindowTest, CurrentPageShowsOnlyItsUnitsAndTheCloseButtonStays) {
    const int panel = U("选择夹EX1");
    for (int page = 0; page < 4; ++page) {
        Page(page);
        // No valid page is -1, so a read that left the variable alone would fail the comparison.
        int32_t current = -1;
        ASSERT_TRUE(window_->GetInt(panel, ui::Property::CurrentPage, current));
        EXPECT_EQ(current, page);
        for (int i = 0; i < window_->UnitCount(); ++i) {
            const auto& d = window_->Unit(i).desc;
            // Units without a page are shown on all four, except the Zip unit, which has no look
            // and stays hidden throughout.
            bool expected = d.kind != ui::UnitKind::Zip && (d.page < 0 || d.page == page);
            EXPECT_EQ(window_->IsUnitShown(i), expected) << "page " << page << " unit " << i;
        }
        EXPECT_TRUE(window_->IsUnitShown(U("图片按钮_退出")));
    }
}

TEST_F(StartWindowTest, PositionIsStoredWithinItsRange) {
    const int ring = U("进度条EX1");
    // Starts at a value other than the expected 0, so the read must really have written it.
    int32_t value = -5;
    ASSERT_TRUE(window_->GetInt(ring, ui::Property::Position, value));
    EXPECT_EQ(value, 0);
    // Writes are clamped to 0 to 300 and not refused, so SetInt succeeds even at the integer
    // limits. Each expected value differs from the one before it, so from the second case on a
    // write that was ignored would be noticed.
    const std::pair<int32_t, int32_t> cases[] = {{-1, 0},    {301, 300},     {150, 150},       {0, 0},
                                                 {300, 300}, {INT32_MIN, 0}, {INT32_MAX, 300}, {57, 57}};
    for (auto [written, read] : cases) {
        ASSERT_TRUE(window_->SetInt(ring, ui::Property::Position, written));
        ASSERT_TRUE(window_->GetInt(ring, ui::Property::Position, value));
        EXPECT_EQ(value, read) << written;
    }
}

TEST_F(StartWindowTest, TextsWhenLoadedAndReadsAreCopies) {
    const std::pair<const char*, const char*> loaded[] = {
        {"标签_软件名", "QXrivi"},     {"标签_自定义安装", "自定义安装"},      {"标签EX2", "目录"},
        {"编辑框_自定义目录", ""},     {"标签_返回快速安装", "<返回快速安装"}, {"标签_进度", "0%"},
        {"标签_提示文本", "请稍候.."}, {"按钮_快速安装", "快速安装"},          {"按钮_自定义安装", "安装"},
        {"按钮_运行", "运 行"},
    };
    for (auto [name, text] : loaded) {
        // The filler makes the empty edit box meaningful: its text has to be written as empty, not
        // merely left alone.
        std::string value = "x";
        ASSERT_TRUE(window_->GetText(U(name), ui::Property::Text, value)) << name;
        EXPECT_EQ(value, text) << name;
    }
    int title = U("标签_软件名");
    std::string copy;
    ASSERT_TRUE(window_->GetText(title, ui::Property::Text, copy));
    // Changes only the caller's string; the second read must still give the title held by the
    // window.
    copy[0] = 'Z';
    std::string again;
    ASSERT_TRUE(window_->GetText(title, ui::Property::Text, again));
    EXPECT_EQ(again, "QXrivi");

    int field = U("编辑框_自定义目录");
    // Backslashes and Chinese characters in a path must come back byte for byte.
    ASSERT_TRUE(window_->SetText(field, ui::Property::Text, "C:\\Users\\测试\\Tarnel"));
    ASSERT_TRUE(window_->GetText(field, ui::Property::Text, again));
    EXPECT_EQ(again, "C:\\Users\\测试\\Tarnel");
}

// A property that a kind doesn't have is answered with false for reads and writes alike, so
// callers can tell it from a write that had no effect.
TEST_F(StartWindowTest, PropertiesOfOtherKindsAreRefused) {
    int32_t value = 0;
    std::string text;
    EXPECT_FALSE(window_->SetInt(U("标签_进度"), ui::Property::Position, 1));
    EXPECT_FALSE(window_->SetInt(U("进度条EX1"), ui::Property::CurrentPage, 1));
    EXPECT_FALSE(window_->SetInt(U("按钮_运行"), ui::Property::TextColor, 1));
    EXPECT_FALSE(window_->SetText(U("进度条EX1"), ui::Property::Text, "x"));
    EXPECT_FALSE(window_->GetText(U("图片框EX3"), ui::Property::Text, text));
    EXPECT_FALSE(window_->GetInt(U("ZIP压缩1"), ui::Property::Disabled, value));
    // UnitCount() is one past the last index and must be refused instead of used.
    EXPECT_FALSE(window_->SetInt(window_->UnitCount(), ui::Property::Disabled, 1));
}

// Events -----------------------------------------------------------------------

TEST_F(StartWindowTest, ClicksReachUnitsThatTakeThemAndPassThroughTheOthers) {
    const struct {
        const char* name;
        int page;
        // False means that no unit at all reports the click, neither the one under the pointer nor
        // anything behind it.
        bool raises;
    } cases[] = {
        {"按钮_快速安装", 0, true},     {"标签_自定义安装", 0, true}, {"标签_软件名", 0, false},
        {"图片框EX3", 0, false},        {"图片按钮_退出", 0, true},   {"图片框EX1", 1, false},
        {"标签_软件名1", 1, false},     {"图片框EX2", 1, false},      {"标签EX2", 1, true},
        {"图片按钮_目录选择", 1, true}, {"按钮_自定义安装", 1, true}, {"标签_返回快速安装", 1, true},
        {"图片按钮_退出", 1, true},     {"进度条EX1", 2, false},      {"标签_进度", 2, false},
        {"标签_提示文本", 2, false},    {"图片框EX5", 2, false},      {"图片框EX4", 3, false},
        {"按钮_运行", 3, true},         {"图片按钮_退出", 3, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Page(k.page);
        // Discards what earlier moves and page changes raised.
        Take();
        int unit = U(k.name);
        Click(Centre(unit));
        auto clicks = Clicks();
        if (k.raises) {
            // Exactly one click, for this unit and with argument 0.
            EXPECT_EQ(clicks, (std::vector<Raised>{{unit, ui::Event::Clicked, 0}}));
        } else {
            EXPECT_TRUE(clicks.empty());
        }
        // Takes the pointer off the card before the next case switches pages.
        Move({5, 5});
    }
}

TEST_F(StartWindowTest, UnitsOfHiddenPagesTakeNoClicks) {
    Page(0);
    Take();
    // UnitRect still gives a place for units on hidden pages, so these clicks land where the units
    // would be. No clickable unit of page 0 may be laid out over these three points, or the test
    // would see its click.
    for (const char* name : {"图片按钮_目录选择", "标签EX2", "标签_返回快速安装"}) Click(Centre(U(name)));
    EXPECT_TRUE(Clicks().empty());
}

TEST_F(StartWindowTest, ReleasingOutsideThePressedUnitRaisesNothing) {
    int button = U("按钮_快速安装");
    Send(WM_MOUSEMOVE, Centre(button).x, Centre(button).y);
    Send(WM_LBUTTONDOWN, Centre(button).x, Centre(button).y, MK_LBUTTON);
    // Keeps the button held while moving off, as in a drag; the release then falls on a point away
    // from the pressed button.
    Send(WM_MOUSEMOVE, 220, 40, MK_LBUTTON);
    Send(WM_LBUTTONUP, 220, 40);
    EXPECT_TRUE(Clicks().empty());
}

TEST_F(StartWindowTest, HoverChangedIsOneOnEnteringAndZeroOnLeaving) {
    int link = U("标签_自定义安装");
    // Puts the pointer off the link first, so that the next move is an entry.
    Move({220, 40});
    Move(Centre(link));
    Move({Centre(link).x + 3, Centre(link).y});  // moving within raises nothing
    Move({220, 40});
    // Comparing the full sequence also proves that the small move in between added nothing.
    EXPECT_EQ(Take(), (std::vector<Raised>{{link, ui::Event::HoverChanged, 1}, {link, ui::Event::HoverChanged, 0}}));
    Move(Centre(link));
    // Sent by hand because the real pointer is not over the hidden window. Leaving the window must
    // end the hover just as moving to another place does.
    SendMessageW(window_->Handle(), WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(Take(), (std::vector<Raised>{{link, ui::Event::HoverChanged, 1}, {link, ui::Event::HoverChanged, 0}}));
    // Buttons change their face but raise no HoverChanged.
    Move(Centre(U("按钮_快速安装")));
    Move({220, 40});
    EXPECT_TRUE(Take().empty());
}

// The cursor is independent of whether a unit takes clicks: the quick install button and 标签EX2
// both raise Clicked, yet show the arrow.
TEST_F(StartWindowTest, HandCursorOverTheLinksAndTheFolderButton) {
    const struct {
        const char* name;
        int page;
        LPCTSTR cursor;
    } cases[] = {
        {"标签_自定义安装", 0, IDC_HAND},   {"按钮_快速安装", 0, IDC_ARROW},    {"标签_软件名", 0, IDC_ARROW},
        {"标签_返回快速安装", 1, IDC_HAND}, {"图片按钮_目录选择", 1, IDC_HAND}, {"编辑框_自定义目录", 1, IDC_IBEAM},
        {"标签EX2", 1, IDC_ARROW},          {"图片按钮_退出", 1, IDC_ARROW},
    };
    for (const auto& k : cases) {
        Page(k.page);
        // WM_SETCURSOR carries no coordinates, so the move has to come first to tell the window
        // where the pointer is.
        Move(Centre(U(k.name)));
        // Clears the cursor of the previous case, which could otherwise pass for an answer.
        SetCursor(nullptr);
        SendMessageW(window_->Handle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(window_->Handle()),
                     MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        // Handles can be compared because LoadCursor returns the same shared handle for a system
        // cursor each time.
        EXPECT_EQ(GetCursor(), LoadCursor(nullptr, k.cursor)) << k.name;
        Move({5, 5});
    }
}

TEST_F(StartWindowTest, CloseButtonWhileDisabledRaisesNothingAndAfterwardsClicks) {
    int exit = U("图片按钮_退出");
    ASSERT_TRUE(window_->SetInt(exit, ui::Property::Disabled, 1));
    int32_t disabled = 0;
    ASSERT_TRUE(window_->GetInt(exit, ui::Property::Disabled, disabled));
    EXPECT_EQ(disabled, 1);
    // This click must be lost and not held back: after enabling, the sink has to contain one
    // click, not two.
    Click(Centre(exit));
    EXPECT_TRUE(Clicks().empty());
    ASSERT_TRUE(window_->SetInt(exit, ui::Property::Disabled, 0));
    Click(Centre(exit));
    EXPECT_EQ(Clicks(), (std::vector<Raised>{{exit, ui::Event::Clicked, 0}}));
}

// The edit box -----------------------------------------------------------------

class EditBoxTest : public StartWindowTest {
protected:
    // The order matters: the window must exist, then page 1 must be shown because units of hidden
    // pages take no clicks, and the click gives the field the focus that typing needs.
    void SetUp() override {
        StartWindowTest::SetUp();
        Page(1);
        field_ = U("编辑框_自定义目录");
        Click(Centre(field_));
    }
    std::string Text() {
        std::string t;
        window_->GetText(field_, ui::Property::Text, t);
        return t;
    }
    // Sends only WM_CHAR, one UTF-16 unit at a time, with no key messages around it.
    void Type(const std::wstring& text) {
        for (wchar_t c : text) SendMessageW(window_->Handle(), WM_CHAR, c, 0);
    }
    // Sends only WM_KEYDOWN. No message loop translates it, so no WM_CHAR follows; editing keys
    // such as Backspace therefore have to work from the key message alone.
    void Key(WPARAM key) { SendMessageW(window_->Handle(), WM_KEYDOWN, key, 0); }
    // The field's pixels with everything drawn in it, so a scroll or a selection shows up as a
    // difference.
    std::vector<uint32_t> Field() {
        auto px = Render();
        RECT rc = window_->UnitRect(field_);
        std::vector<uint32_t> out;
        for (int y = rc.top; y < rc.bottom; ++y)
            for (int x = rc.left; x < rc.right; ++x) out.push_back(At(px, x, y));
        return out;
    }
    int field_ = -1;
};

TEST_F(EditBoxTest, ClickFocusesAndTypingIsShownAndKept) {
    EXPECT_EQ(window_->FocusedUnit(), field_);
    // Taken when the field already has the focus, so gaining the focus can't account for the later
    // difference.
    auto empty = Field();
    Type(L"D:\\Games");
    EXPECT_EQ(Text(), "D:\\Games");
    auto typed = Field();
    EXPECT_NE(typed, empty);
    Type(L"\x6E38\x620F");  // 游戏, kept as GBK
    EXPECT_EQ(Text(), "D:\\Games游戏");
    Type(L"\x1\x8\r\x1B");  // control characters type nothing
    EXPECT_EQ(Text(), "D:\\Games游戏");
    // A click elsewhere takes the focus away; keys then go nowhere.
    Click({220, 40});
    EXPECT_EQ(window_->FocusedUnit(), -1);
    Type(L"x");
    EXPECT_EQ(Text(), "D:\\Games游戏");
}

// The caret goes from 4 to 3 in ab中文, and Backspace removes 中, leaving it at 2. Home and Delete
// remove a; Right puts the caret behind b, where c is typed. End and two Backspaces leave b. Each
// step moves by a character, although 中 and 文 take two bytes each in GBK.
TEST_F(EditBoxTest, EditingKeysWorkOnWholeCharacters) {
    Type(L"ab\x4E2D\x6587");  // ab中文
    Key(VK_LEFT);
    Key(VK_BACK);  // the 中
    EXPECT_EQ(Text(), "ab文");
    Key(VK_HOME);
    Key(VK_DELETE);
    EXPECT_EQ(Text(), "b文");
    Key(VK_RIGHT);
    Type(L"c");
    EXPECT_EQ(Text(), "bc文");
    Key(VK_END);
    Key(VK_BACK);
    Key(VK_BACK);
    EXPECT_EQ(Text(), "b");
}

TEST_F(EditBoxTest, MouseDragSelectsAndTypingReplacesTheSelection) {
    Type(L"abcdef");
    RECT rc = window_->UnitRect(field_);
    int y = (rc.top + rc.bottom) / 2;
    // Pressing at the left edge sets the anchor before a, and dragging to the right edge, past the
    // short text, extends the selection to its end.
    Send(WM_LBUTTONDOWN, rc.left + 2, y, MK_LBUTTON);
    Send(WM_MOUSEMOVE, rc.right - 2, y, MK_LBUTTON);
    Send(WM_LBUTTONUP, rc.right - 2, y);
    const auto& edit = window_->Unit(field_).edit;
    EXPECT_EQ(edit.SelectedText(), "abcdef");
    auto selected = Field();
    // One character replaces all six, because typing removes the selection first.
    Type(L"z");
    EXPECT_EQ(Text(), "z");
    EXPECT_NE(Field(), selected);
}

TEST_F(EditBoxTest, WrittenTextReplacesWhatWasTyped) {
    Type(L"typed");
    ASSERT_TRUE(window_->SetText(field_, ui::Property::Text, "C:\\Tarnel"));
    EXPECT_EQ(Text(), "C:\\Tarnel");
    Type(L"2");  // the caret is at the start after a write, as in an edit control
    EXPECT_EQ(Text(), "2C:\\Tarnel");
}

TEST_F(EditBoxTest, ALongWrittenPathShowsItsStart) {
    RECT rc = window_->UnitRect(field_);
    ASSERT_TRUE(window_->SetText(field_, ui::Property::Text, "C:\\users\\someone\\AppData\\Roaming\\Tarnel"));
    // The two paths differ only in their first letter. If the field scrolled to the end after a
    // write, both pictures would be the same.
    auto start = Field();
    ASSERT_TRUE(window_->SetText(field_, ui::Property::Text, "D:\\users\\someone\\AppData\\Roaming\\Tarnel"));
    EXPECT_NE(Field(), start);  // the drive letter is in sight
    // Moving the caret to the end scrolls the text, so ink must now reach the right part of the
    // field.
    Key(VK_END);
    EXPECT_GT(InkIn(Render(), {rc.right - 40, rc.top, rc.right - 8, rc.bottom}).pixels, 0);
}

TEST_F(EditBoxTest, LongTextScrollsToKeepTheCaretInside) {
    // Eighty of the widest letters overflow the field, and the caret ends up behind the last one.
    Type(std::wstring(80, L'W'));
    auto px = Render();
    RECT rc = window_->UnitRect(field_);
    // The field's last pixels near the right edge show text; nothing leaks past it.
    EXPECT_GT(InkIn(px, {rc.right - 40, rc.top, rc.right - 8, rc.bottom}).pixels, 0);
    EXPECT_EQ(InkIn(px, {rc.right, rc.top, rc.right + 10, rc.bottom}).pixels, 0);
}

// Frames -----------------------------------------------------------------------

TEST_F(StartWindowTest, ABurstOfWritesCostsFarFewerFramesAndTheLastValueIsShown) {
    Load(-2000, -2000, true);  // shown, but off the screen
    Page(2);
    const int ring = U("进度条EX1"), label = U("标签_进度");
    // Counts from here, so frames drawn for showing the window and changing the page don't matter.
    const int before = window_->FramesDrawn();
    const int writes = 2000;
    // Almost every write changes the value, as the position runs through 0 to 300 and the label
    // through 0% to 100%. The last round, i = 1999, leaves position 193 and 80%, which the final
    // frame must show.
    for (int i = 0; i < writes; ++i) {
        window_->SetInt(ring, ui::Property::Position, i % 301);
        window_->SetText(label, ui::Property::Text, std::to_string(i % 101) + "%");
    }
    // 4000 property writes have to cost fewer than 500 frames.
    EXPECT_LT(window_->FramesDrawn() - before, writes / 4);
    // The pending frame comes with the message loop.
    EXPECT_TRUE(PumpUntilShown());
}

TEST_F(StartWindowTest, AWriteAfterAQuietMomentIsDrawnAtOnce) {
    Load(-2000, -2000, true);
    Page(2);
    // Leaves no frame pending, so the only frame counted below is the one for the write.
    PumpUntilShown();
    Sleep(600);  // far longer than a frame interval, even for slow frames
    const int before = window_->FramesDrawn();
    // With the interval long past, SetInt itself draws before it returns; the ring was at 0, so
    // 123 is a real change.
    window_->SetInt(U("进度条EX1"), ui::Property::Position, 123);  // no message is processed
    EXPECT_EQ(window_->FramesDrawn(), before + 1);
    EXPECT_EQ(window_->LastFrame(), Render());
}

TEST_F(StartWindowTest, WritesThatRepeatTheValueDrawNoFrameAndSetNoTimer) {
    Load(-2000, -2000, true);
    Page(2);
    const int ring = U("进度条EX1"), label = U("标签_进度"), panel = U("选择夹EX1"), exit = U("图片按钮_退出"),
              status = U("标签_提示文本");
    // Brings the units to the values that the loop repeats and shows them, so the loop starts with
    // nothing left to draw.
    ASSERT_TRUE(window_->SetInt(ring, ui::Property::Position, 300));
    ASSERT_TRUE(window_->SetText(label, ui::Property::Text, "57%"));
    ASSERT_TRUE(PumpUntilShown());
    const int before = window_->FramesDrawn();
    std::string text;
    ASSERT_TRUE(window_->GetText(status, ui::Property::Text, text));
    for (int i = 0; i < 500; ++i) {
        // Above the ring's range is stored as its end, which it holds already.
        ASSERT_TRUE(window_->SetInt(ring, ui::Property::Position, i % 2 ? 300 : 301 + i));
        ASSERT_TRUE(window_->SetText(label, ui::Property::Text, "57%"));
        ASSERT_TRUE(window_->SetText(status, ui::Property::Text, text));
        ASSERT_TRUE(window_->SetInt(panel, ui::Property::CurrentPage, 2));
        ASSERT_TRUE(window_->SetInt(exit, ui::Property::Disabled, 0));
    }
    EXPECT_EQ(window_->FramesDrawn(), before);
    Sleep(300);  // longer than any frame interval: a timer would have fired
    MSG msg;
    // Windows produces WM_TIMER only when the queue is asked for it, so the peek after the sleep
    // would reveal a running timer. It removes nothing and dispatches nothing.
    EXPECT_FALSE(PeekMessageW(&msg, window_->Handle(), WM_TIMER, WM_TIMER, PM_NOREMOVE));
    EXPECT_EQ(window_->FramesDrawn(), before);
    // A write that changes something is drawn.
    ASSERT_TRUE(window_->SetText(label, ui::Property::Text, "58%"));
    EXPECT_TRUE(PumpUntilShown());
    // Exactly one frame: the change is drawn once and the repeated writes left nothing behind to
    // be drawn with it.
    EXPECT_EQ(window_->FramesDrawn(), before + 1);
}

// Draws a frame, then writes within its interval, so that a frame is left
// pending; tries again when the thread was held up so long that the write was
// drawn at once.
bool LeaveAFramePending(ui::StartWindow& window, int unit) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        // A fresh number for each attempt keeps the texts different from the last ones, since
        // repeating a value would draw no frame.
        const std::string number = std::to_string(attempt);
        window.SetText(unit, ui::Property::Text, number + "A");
        // Forces the first text to be drawn now, which starts the interval that the second write
        // must fall into.
        window.DrawPendingFrame();
        window.SetText(unit, ui::Property::Text, number + "B");
        std::vector<uint32_t> now;
        window.Render(now);
        // The last frame still lacks the second text, so its frame is pending.
        if (window.LastFrame() != now) return true;
    }
    return false;
}

TEST_F(StartWindowTest, APendingFrameIsDrawnAtOnceBeforeAWaitAndADueOneWithoutItsTimer) {
    Load(-2000, -2000, true);
    Page(2);
    ASSERT_TRUE(PumpUntilShown());
    const int status = U("标签_提示文本");
    ASSERT_TRUE(LeaveAFramePending(*window_, status));
    const int frames = window_->FramesDrawn();
    // The thread is about to wait: the frame is drawn now, and its timer is given up.
    window_->DrawPendingFrame();
    EXPECT_EQ(window_->FramesDrawn(), frames + 1);
    EXPECT_EQ(window_->LastFrame(), Render());
    window_->DrawPendingFrame();  // nothing left to draw
    EXPECT_EQ(window_->FramesDrawn(), frames + 1);
    // Long enough for a timer that was still set to fire.
    Sleep(300);
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, window_->Handle(), WM_TIMER, WM_TIMER, PM_NOREMOVE));

    // A due frame is drawn once its interval is up, and not before; no message
    // is processed meanwhile.
    ASSERT_TRUE(LeaveAFramePending(*window_, status));
    // Taken after the write, so the time measured is slightly shorter than the frame's real age.
    const int64_t written = ui::MonotonicNowUs();
    window_->DrawDueFrame();
    // Judged only if less than 10 ms passed; on a slow machine the interval could be over by now
    // and the frame rightly drawn.
    if (ui::MonotonicNowUs() - written < 10000) {
        EXPECT_NE(window_->LastFrame(), Render()) << "drawn within the interval";
    }
    const int64_t start = ui::MonotonicNowUs();
    // Polls DrawDueFrame without a message loop, so the frame can't come from its timer. The limit
    // of 2 s ends the loop if it is never drawn.
    while (window_->LastFrame() != Render() && ui::MonotonicNowUs() - start < 2000000) {
        Sleep(5);
        window_->DrawDueFrame();
    }
    EXPECT_EQ(window_->LastFrame(), Render());
}

}  // namespace

namespace {

// The icon -------------------------------------------------------------------------

#pragma pack(push, 2)
struct GroupIconEntry {
    // One byte each, so 128 fits as it is.
    BYTE width, height, colors, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    // With packing of 2 the entry is 14 bytes long; default alignment would pad it to 16 and no
    // longer match the resource.
    WORD id;
};
struct GroupIconDir {
    WORD reserved, type, count;
    // The entry follows the 6-byte header at once, also thanks to the packing, which makes the
    // whole 20 bytes. Only the first entry may be read through this type, so the test asserts a
    // count of 1.
    GroupIconEntry entries[1];
};
#pragma pack(pop)

// Gives a view of the executable's own resource memory, which stays valid while the module is
// loaded and needs no freeing. A missing resource gives an empty view, which the size checks of
// the callers turn into a failure.
std::string_view Resource(LPCSTR name, LPCSTR type) {
    HRSRC r = FindResourceA(nullptr, name, type);
    if (!r) return {};
    return {static_cast<const char*>(LockResource(LoadResource(nullptr, r))), SizeofResource(nullptr, r)};
}

// Alt+F4, the system menu and taskkill all arrive as one of these two.
TEST_F(StartWindowTest, CloseRequestsAreIgnoredOnlyWhileBlocked) {
    window_->SetCloseBlocked(true);
    SendMessageW(window_->Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
    SendMessageW(window_->Handle(), WM_CLOSE, 0, 0);
    // Neither request may have destroyed the window; both were handled in full when SendMessage
    // returned.
    EXPECT_TRUE(window_->Exists());
    window_->SetCloseBlocked(false);
    // The block must not outlast its removal: a single request now destroys the window within the
    // call.
    SendMessageW(window_->Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(window_->Exists());
}

TEST(ProgramIcon, IsOne128PixelImageOfAParcelWithTheEmblemOnATransparentGround) {
    std::string_view group = Resource("DEFAULT_ICON", RT_GROUP_ICON);
    // Must come before the cast, as the fields are read straight from the resource bytes.
    ASSERT_GE(group.size(), sizeof(GroupIconDir));
    const auto* dir = reinterpret_cast<const GroupIconDir*>(group.data());
    ASSERT_EQ(dir->count, 1);
    EXPECT_EQ(dir->entries[0].width, 128);
    EXPECT_EQ(dir->entries[0].height, 128);
    EXPECT_EQ(dir->entries[0].bitCount, 32);
    // The group holds only the id of the image, which is a resource of its own named by that
    // number.
    std::string_view image = Resource(MAKEINTRESOURCEA(dir->entries[0].id), RT_ICON);
    // A 40-byte header and 128 * 128 * 4 = 65536 bytes of colour, so the pixel reads below stay
    // inside the resource.
    ASSERT_GE(image.size(), sizeof(BITMAPINFOHEADER) + 128u * 128u * 4u);
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(image.data());
    EXPECT_EQ(header->biWidth, 128);
    EXPECT_EQ(header->biHeight, 256);  // colour and mask
    EXPECT_EQ(header->biBitCount, 32);
    // Skips the header by the size it states for itself.
    const auto* pixels = reinterpret_cast<const uint32_t*>(image.data() + header->biSize);
    // Row 0 of the picture is the last one stored: at(36, 92) reads index (127 - 92) * 128 + 36 =
    // 4516.
    auto at = [&](int x, int y) { return pixels[(127 - y) * 128 + x]; };  // rows bottom-up, straight alpha
    const struct {
        int x, y;
        uint32_t argb;
        const char* what;
    } samples[] = {
        {0, 0, 0x00000000, "transparent corner"},       {64, 40, 0xFFF3DEB0, "tape on the top"},
        {100, 70, 0xFFB9844A, "cardboard side"},        {36, 92, 0xFFFEC007, "gold emblem centre"},
        {40, 75, 0xFF0090E9, "light blue of the disc"}, {48, 80, 0xFF0276BC, "blue of the disc"},
    };
    for (const auto& s : samples) EXPECT_EQ(at(s.x, s.y), s.argb) << s.what;
}

TEST(ProgramIcon, WindowLoadsItAt32And16) {
    RecordingSink sink;
    ui::WindowDescription description;
    ASSERT_TRUE(ui::ParseWindowDescription(ui::LoadResourceBytes("WINDOW_DESCRIPTION"), description));
    EXPECT_EQ(description.icon, "DEFAULT_ICON");
    ui::StartWindow window;
    ASSERT_TRUE(window.Create(description, &sink));
    for (auto [index, size] : {std::pair{GCLP_HICON, 32}, {GCLP_HICONSM, 16}}) {
        // The icons are read from the window class, which holds the large and the small one
        // separately.
        auto icon = reinterpret_cast<HICON>(GetClassLongPtrW(window.Handle(), index));
        ASSERT_NE(icon, nullptr);
        ICONINFO info = {};
        // GetIconInfo makes copies of both bitmaps that belong to the caller, so they are deleted
        // below. The icon itself stays with the window class.
        ASSERT_TRUE(GetIconInfo(icon, &info));
        BITMAP bitmap = {};
        GetObjectW(info.hbmColor, sizeof(bitmap), &bitmap);
        EXPECT_EQ(bitmap.bmWidth, size);
        EXPECT_EQ(bitmap.bmHeight, size);
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
    }
}

}  // namespace
