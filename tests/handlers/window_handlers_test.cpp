/*
 * Calls the window handlers directly in this process and reads their effect back from unit
 * properties and the install folder globals. The window is loaded once for the suite and shared,
 * so SetUp puts the globals and the page back before each test. The edit field is not reset there;
 * tests that read it first call OnCustomLabelClick, which fills it with the default folder.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "installer/globals.h"
#include "installer/handlers.h"
#include "installer/window_handlers.h"
#include "runtime/program.h"
#include "runtime/test_hooks.h"
#include "runtime/units.h"

namespace {

constexpr char kDefault[] = "C:\\users\\me\\Application Data\\Tarnel";

// The installer's own handlers, except the start-up sequence, which needs a server.
const std::vector<HandlerBinding>& Handlers() {
    // Static, so the returned reference stays valid; later calls only put the same replacement in
    // again.
    static std::vector<HandlerBinding> handlers(InstallerHandlers().begin(), InstallerHandlers().end());
    for (HandlerBinding& h : handlers) {
        if (std::string(h.name) == "OnStartWindowCreated") h.proc = [](int32_t) {};
    }
    return handlers;
}

class WindowHandlers : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        InitRuntime(Handlers());
        LoadStartWindow();
    }
    void SetUp() override {
        g_defaultInstallDir = kDefault;
        g_customInstallDir.clear();
        SetUnitProperty("选择夹EX1", UnitProperty::CurrentPage, 0);
    }
    static int32_t Page() { return GetUnitPropertyInt("选择夹EX1", UnitProperty::CurrentPage); }
    static TextValue Field() { return GetUnitPropertyText("编辑框_自定义目录", UnitProperty::Text); }
};

TEST_F(WindowHandlers, CustomLinkShowsTheCustomPageWithTheDefaultFolderEveryTime) {
    OnCustomLabelClick();
    EXPECT_EQ(Page(), 1);
    EXPECT_EQ(Field(), kDefault);
    EXPECT_EQ(g_customInstallDir, kDefault);

    // Moves both the field and the global off the default, so that the second click below has
    // something to put back.
    ApplyChosenFolder("D:\\Games");
    OnBackToQuickClick();
    EXPECT_EQ(Page(), 0);
    // Going back changes nothing else.
    EXPECT_EQ(Field(), "D:\\Games");
    EXPECT_EQ(g_customInstallDir, "D:\\Games\\Tarnel");

    OnCustomLabelClick();
    EXPECT_EQ(Field(), kDefault);
    EXPECT_EQ(g_customInstallDir, kDefault);
}

TEST_F(WindowHandlers, HoverMakesALinkBlackAndAnythingElseGrey) {
    struct Case {
        void (*handler)(int32_t);
        const char* unit;
    } links[] = {{OnCustomLabelHover, "标签_自定义安装"}, {OnBackLabelHover, "标签_返回快速安装"}};
    for (const auto& link : links) {
        // Only argument 1 gives black. The colours have their top bit set and read back as
        // negative int32 values, hence the cast before comparing.
        for (auto [argument, color] : {std::pair{1, 0xFF000000u}, {0, 0xFF7A7A7Au}, {2, 0xFF7A7A7Au}, {-1, 0xFF7A7A7Au}}) {
            link.handler(argument);
            EXPECT_EQ(static_cast<uint32_t>(GetUnitPropertyInt(link.unit, UnitProperty::TextColor)), color)
                << link.unit << " argument " << argument;
        }
    }
}

TEST_F(WindowHandlers, ChosenFolderSetsFieldAndInstallFolder) {
    // A chosen path is cut where "Tarnel" begins, and the folder name is then appended:
    // "D:\Tarnel\Sub" leaves "D:\" in the field and installs to "D:\Tarnel". The match is
    // case-sensitive, so "D:\tarnel" is kept whole and gets a subfolder. An empty choice means the
    // default folder.
    struct Case {
        const char* chosen;
        const char* field;
        const char* installDir;
    } cases[] = {
        {"D:\\Games", "D:\\Games", "D:\\Games\\Tarnel"},
        {"D:\\", "D:\\", "D:\\Tarnel"},
        {"", kDefault, kDefault},
        {"D:\\Tarnel", "D:\\", "D:\\Tarnel"},
        {"D:\\Tarnel\\Sub", "D:\\", "D:\\Tarnel"},
        {"E:\\Apps\\Tarnel", "E:\\Apps\\", "E:\\Apps\\\\Tarnel"},
        {"D:\\tarnel", "D:\\tarnel", "D:\\tarnel\\Tarnel"},
        {"\\\\server\\share", "\\\\server\\share", "\\\\server\\share\\Tarnel"},
        // 螳 (F3 5C) ends in a byte equal to a backslash; it stays one character.
        {"D:\\\xF3\x5C", "D:\\\xF3\x5C", "D:\\\xF3\x5C\\Tarnel"},
    };
    for (const auto& c : cases) {
        OnCustomLabelClick();
        ApplyChosenFolder("D:\\Earlier");  // a cancelled choice must drop an earlier one
        ApplyChosenFolder(c.chosen);
        EXPECT_EQ(Field(), c.field) << "chosen " << c.chosen;
        EXPECT_EQ(g_customInstallDir, c.installDir) << "chosen " << c.chosen;
    }
}

// The answer hook is a plain function and can't capture locals, so what the box was given is kept
// in this global.
struct SeenBox {
    TextValue text, caption;
    uint32_t style = 0;
    HWND owner = nullptr;
    int answers = 0;
} g_box;

int AnswerCancel(const TextValue& text, uint32_t style, const TextValue& caption, HWND owner) {
    // The new value is built in full before it is assigned, so the count is read from the old one.
    g_box = {text, caption, style, owner, g_box.answers + 1};
    return IDCANCEL;
}

TEST_F(WindowHandlers, ExitQuestionAnsweredWithCancelChangesNothing) {
    OnCustomLabelClick();
    SetMessageBoxAnswerForTest(AnswerCancel);
    OnExitClick();
    SetMessageBoxAnswerForTest(nullptr);
    EXPECT_EQ(g_box.answers, 1);
    EXPECT_EQ(g_box.text, "您确定现在退出安装吗？");
    EXPECT_EQ(g_box.caption, "提示");
    EXPECT_EQ(g_box.style, static_cast<uint32_t>(MB_OKCANCEL | MB_TASKMODAL));
    EXPECT_EQ(g_box.owner, GetWindowHandle());
    // Page 1 was opened before the question; still being there shows that Cancel left the window
    // alone.
    EXPECT_EQ(Page(), 1);
}

}  // namespace
