/*
 * Carries the program from start-up to process end around one start window, with everything shared
 * kept in the single Runtime that State returns. InitRuntime comes first: it parses the window
 * description and binds its events to handlers. LoadStartWindow builds the window from that and
 * raises Created, and RunMessageLoop serves messages until the window's destruction posts the quit
 * message. Events reach the handlers through OnUnitEvent, and handlers may call back into the
 * property, message box and pump functions. EndProgram and RaiseRuntimeError end the process and
 * do not return.
 */
#include "runtime/program.h"

#include <ole2.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runtime/test_hooks.h"
#include "runtime/units.h"
#include "ui/frame_scheduler.h"
#include "ui/start_window.h"
#include "ui/window_description.h"

namespace {

// Passed to the window as its event sink, so it has to outlive the window; State allocates it once
// and never deletes it.
struct Runtime : ui::EventSink {
    bool descriptionUsable = false;
    ui::WindowDescription description;
    // (unit index, event) -> handler; unit -1 is the window.
    std::map<std::pair<int, ui::Event>, EventHandlerProc> bindings;
    std::unique_ptr<ui::StartWindow> window;
    std::vector<ExitRoutine> exitRoutines;
    bool comInitialised = false;
    bool ending = false;
    // Until then PumpMessages leaves the queue alone (microseconds).
    int64_t quietUntilUs = 0;

    void OnUnitEvent(int unit, ui::Event event, int32_t argument) override {
        // An event without a binding is silently ignored.
        auto it = bindings.find({unit, event});
        if (it != bindings.end() && it->second) it->second(argument);
    }
    // The 0 becomes the return value of RunMessageLoop.
    void OnWindowDestroyed() override { PostQuitMessage(0); }
};

Runtime& State() {
    static Runtime* runtime = new Runtime();  // lives until the process ends
    return *runtime;
}

std::string g_descriptionOverride;
bool g_hasDescriptionOverride = false;
// When set, it answers in place of MessageBoxA, both in ShowMessageBox and in RaiseRuntimeError.
MessageBoxAnswerProc g_messageBoxAnswer = nullptr;

bool EventFromName(const std::string& name, ui::Event& event) {
    if (name == "Created")
        event = ui::Event::Created;
    else if (name == "Clicked")
        event = ui::Event::Clicked;
    else if (name == "HoverChanged")
        event = ui::Event::HoverChanged;
    else if (name == "UnzipProgress")
        event = ui::Event::UnzipProgress;
    else
        return false;
    return true;
}

// Resolves the names in the description to handler pointers. An unknown event name, an unlisted
// handler or a null proc stops it with false; bindings made before that stay in the map, but
// InitRuntime then marks the description unusable.
bool BindEvents(Runtime& rt, std::span<const HandlerBinding> handlers) {
    auto bind = [&](int unit, const std::map<std::string, std::string>& events) {
        for (const auto& [eventName, handlerName] : events) {
            ui::Event event;
            if (!EventFromName(eventName, event)) return false;
            auto found = std::find_if(handlers.begin(), handlers.end(),
                                      [&](const HandlerBinding& h) { return handlerName == h.name; });
            if (found == handlers.end() || !found->proc) return false;
            // A click on the third unit is stored under {2, Clicked}, one of the window's own
            // events under {-1, event}.
            rt.bindings[{unit, event}] = found->proc;
        }
        return true;
    };
    if (!bind(-1, rt.description.events)) return false;
    for (size_t i = 0; i < rt.description.units.size(); ++i) {
        if (!bind(static_cast<int>(i), rt.description.units[i].events)) return false;
    }
    return true;
}

void SetProgramFolderAsCurrent() {
    wchar_t path[MAX_PATH * 2] = {};
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH * 2 - 1);
    while (n > 0 && path[n - 1] != L'\\' && path[n - 1] != L'/') --n;
    if (n == 0) return;
    // n now counts up to and including the last separator: for C:\App\setup.exe it has gone from
    // 16 to 7. Keeping the separator matters at a drive root, where "C:" alone would not name the
    // root folder.
    path[n] = L'\0';
    SetCurrentDirectoryW(path);
}

// Index of the chosen button within the style's button set.
int32_t ButtonIndex(uint32_t style, int id) {
    // The mask drops icon and modality bits. Each listed style's last branch takes any other id,
    // so with MB_YESNOCANCEL Yes is 0, No is 1 and a closed box is 2.
    switch (style & MB_TYPEMASK) {
        case MB_OKCANCEL:
            return id == IDOK ? 0 : 1;
        case MB_ABORTRETRYIGNORE:
            return id == IDABORT ? 0 : (id == IDRETRY ? 1 : 2);
        case MB_YESNOCANCEL:
            return id == IDYES ? 0 : (id == IDNO ? 1 : 2);
        case MB_YESNO:
            return id == IDYES ? 0 : 1;
        case MB_RETRYCANCEL:
            return id == IDRETRY ? 0 : 1;
        default:
            return 0;
    }
}

}  // namespace

void SetWindowDescriptionOverrideForTest(const std::string& utf8Json) {
    g_descriptionOverride = utf8Json;
    g_hasDescriptionOverride = true;
}

void SetMessageBoxAnswerForTest(MessageBoxAnswerProc proc) { g_messageBoxAnswer = proc; }

ui::StartWindow* StartWindowForTest() { return State().window.get(); }

void InitRuntime(std::span<const HandlerBinding> handlers) {
    Runtime& rt = State();
    // Remembered so that EndProgram calls OleUninitialize only to match a successful
    // initialisation.
    rt.comInitialised = SUCCEEDED(OleInitialize(nullptr));
    SetProgramFolderAsCurrent();
    // The test override is read only here, so it has to be set before InitRuntime runs.
    std::string_view json = g_hasDescriptionOverride ? std::string_view(g_descriptionOverride)
                                                     : ui::LoadResourceBytes("WINDOW_DESCRIPTION");
    // The order matters: BindEvents reads the description that the parse has just filled.
    rt.descriptionUsable =
        !json.empty() && ui::ParseWindowDescription(json, rt.description) && BindEvents(rt, handlers);
}

void RegisterExitRoutine(ExitRoutine routine) {
    auto& routines = State().exitRoutines;
    if (routine && std::find(routines.begin(), routines.end(), routine) == routines.end()) routines.push_back(routine);
}

void EndProgram(int32_t code) {
    Runtime& rt = State();
    // A routine that calls EndProgram again skips this block and ends the process at once with its
    // own code.
    if (!rt.ending) {
        rt.ending = true;
        // Taken out of the list first, so a routine that ends the program again
        // cannot run any routine twice.
        std::vector<ExitRoutine> routines;
        // A routine registered from now on lands in the emptied list and is not run.
        routines.swap(rt.exitRoutines);
        for (ExitRoutine routine : routines) routine();
        if (rt.comInitialised) OleUninitialize();
    }
    ExitProcess(static_cast<UINT>(code));
}

void RaiseRuntimeError(const TextValue& message) {
    Runtime& rt = State();
    // Done before the box opens, because the box dispatches messages: a handler that calls
    // EndProgram meanwhile then runs no exit routines.
    rt.exitRoutines.clear();
    rt.ending = true;
    if (g_messageBoxAnswer) {
        g_messageBoxAnswer(message, MB_OK | MB_ICONERROR, "运行时错误", nullptr);
    } else {
        MessageBoxA(nullptr, message.c_str(), "运行时错误", MB_OK | MB_ICONERROR | MB_TASKMODAL);
    }
    ExitProcess(static_cast<UINT>(-1));
}

void* AllocMemory(size_t bytes) {
    // The block is zero-filled, and a request for 0 bytes still gets a block of one.
    void* block = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes == 0 ? 1 : bytes);
    if (!block) RaiseRuntimeError("内存不足");
    return block;
}

void FreeMemory(void* block) {
    if (!block) return;
    // The type of the memory region tells heap blocks from constants: MEM_IMAGE marks a mapped
    // executable or library, which HeapFree must not be given.
    MEMORY_BASIC_INFORMATION info = {};
    // Blocks inside a loaded image are the program's constants.
    if (VirtualQuery(block, &info, sizeof(info)) == sizeof(info) && info.Type == MEM_IMAGE) return;
    HeapFree(GetProcessHeap(), 0, block);
}

void LoadStartWindow() {
    Runtime& rt = State();
    if (!rt.descriptionUsable) RaiseRuntimeError("载入启动窗口失败");
    // Stored before Create and before Created is raised, so that a Created handler can already
    // reach the units by name. The same handler may also destroy the window, hence the test before
    // Show.
    rt.window = std::make_unique<ui::StartWindow>();
    if (!rt.window->Create(rt.description, &rt)) RaiseRuntimeError("载入启动窗口失败");
    rt.OnUnitEvent(-1, ui::Event::Created, 0);
    if (rt.window && rt.window->Exists()) rt.window->Show();
}

int32_t RunMessageLoop() {
    Runtime& rt = State();
    // Without a window nothing would post the quit message, and GetMessageA could wait for ever.
    if (!rt.window || !rt.window->Exists()) return 0;
    MSG msg;
    BOOL got;
    // GetMessageA returns 0 for WM_QUIT and -1 for an error, so a plain truth test would take an
    // error for a message.
    while ((got = GetMessageA(&msg, nullptr, 0, 0)) != 0) {
        if (got == -1) return 0;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return static_cast<int32_t>(msg.wParam);
}

void PumpMessages() {
    Runtime& rt = State();
    // An empty pass ending at 1,000,000 µs sets the limit to 1,004,000; a call at 1,002,000 then
    // skips the queue and goes straight to the drawing.
    if (ui::MonotonicNowUs() >= rt.quietUntilUs) {
        bool dispatched = false;
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // PM_REMOVE has already taken the quit message off the queue, so it must be posted
            // again or RunMessageLoop would never end. The return also skips the frame.
            if (msg.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(msg.wParam));  // stays for the message loop
                return;
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
            dispatched = true;
        }
        // Messages that came may bring more (a mouse moving): only an empty pass quiets the next ones.
        rt.quietUntilUs = dispatched ? 0 : ui::MonotonicNowUs() + kQuietPassMs * 1000;
    }
    // Outside the time test, so frames keep their pace in calls that leave the queue alone.
    if (rt.window) rt.window->DrawDueFrame();
}

void ShowPendingFrame() {
    Runtime& rt = State();
    if (rt.window) rt.window->DrawPendingFrame();
}

int32_t ShowMessageBox(const TextValue& text, uint32_t style, const TextValue& caption, HWND owner) {
    ShowPendingFrame();
    // With no owner, a box that is not task-modal would leave the thread's other windows open to
    // input.
    if (!(style & MB_SYSTEMMODAL)) style |= MB_TASKMODAL;
    int id = g_messageBoxAnswer ? g_messageBoxAnswer(text, style, caption, owner)
                                : MessageBoxA(owner, text.c_str(), caption.c_str(), style);
    return ButtonIndex(style, id);
}

void SetWindowCloseBlocked(bool blocked) {
    if (Runtime& rt = State(); rt.window) rt.window->SetCloseBlocked(blocked);
}

HWND GetWindowHandle() {
    Runtime& rt = State();
    return rt.window ? rt.window->Handle() : nullptr;
}

// Unit properties -------------------------------------------------------------

namespace {

// Gives the unit's index for the property and event functions. A missing window counts as an
// unknown unit, and either one ends the program here, so callers need no check of the index.
int UnitOrFail(const TextValue& unit) {
    Runtime& rt = State();
    int index = rt.window ? rt.window->FindUnit(unit) : -1;
    if (index < 0) RaiseRuntimeError("单元不存在: " + unit);
    return index;
}

}  // namespace

void SetUnitProperty(const TextValue& unit, UnitProperty property, int32_t value) {
    // The window answers false when it does not accept the value for this property, which is fatal
    // like an unknown unit.
    if (!State().window->SetInt(UnitOrFail(unit), property, value)) RaiseRuntimeError("属性类型不匹配: " + unit);
}

void SetUnitProperty(const TextValue& unit, UnitProperty property, const TextValue& value) {
    if (!State().window->SetText(UnitOrFail(unit), property, value)) RaiseRuntimeError("属性类型不匹配: " + unit);
}

void SetUnitProperty(const TextValue& unit, UnitProperty property, const char* value) {
    SetUnitProperty(unit, property, TextFromAddress(value));
}

int32_t GetUnitPropertyInt(const TextValue& unit, UnitProperty property) {
    int32_t value = 0;
    if (!State().window->GetInt(UnitOrFail(unit), property, value)) RaiseRuntimeError("属性类型不匹配: " + unit);
    return value;
}

TextValue GetUnitPropertyText(const TextValue& unit, UnitProperty property) {
    TextValue value;
    if (!State().window->GetText(UnitOrFail(unit), property, value)) RaiseRuntimeError("属性类型不匹配: " + unit);
    return value;
}

void RaiseUnitEvent(const TextValue& unit, ui::Event event, int32_t argument) {
    // Calls the handler directly, by the same route as the window's own events, so it has finished
    // when this returns. An unbound event does nothing.
    State().OnUnitEvent(UnitOrFail(unit), event, argument);
}
