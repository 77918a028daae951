/*
 * Hands a path and its arguments to ShellExecuteW as wide text. RunProgram converts local text and
 * forwards to ShellOpenWide, which maps the show choice and makes the call.
 */
#include "support/run_program.h"

#include <windows.h>
#include <shellapi.h>

#include "support/utf16.h"

namespace {

int ShowCommandOf(int32_t showChoice) {
    switch (showChoice) {
        case 1: return SW_HIDE;
        case 2: return SW_SHOWMINNOACTIVE;
        case 3: return SW_SHOWMAXIMIZED;
        default: return SW_SHOWNORMAL;
    }
}

}  // namespace

bool ShellOpenWide(const ByteSet& path, const ByteSet& arguments, int32_t showChoice) {
    const int showCommand = ShowCommandOf(showChoice);
    // Kept in a local, because the pointer passed below must stay valid during the call.
    const ByteSet verb = TextToUtf16("Open");
    // One more wide NUL, so that empty arguments are an empty string, never null.
    ByteSet parameters = arguments;
    parameters.insert(parameters.end(), 2, 0);
    static const wchar_t kEmptyFolder[1] = {L'\0'};
    const HINSTANCE result = ShellExecuteW(nullptr, reinterpret_cast<LPCWSTR>(ByteSetDataPointer(verb)),
                                           reinterpret_cast<LPCWSTR>(ByteSetDataPointer(path)),
                                           reinterpret_cast<LPCWSTR>(parameters.data()), kEmptyFolder, showCommand);
    // Only this code gives false. Another failure, such as 5 for access denied, still returns
    // true.
    return reinterpret_cast<INT_PTR>(result) != ERROR_FILE_NOT_FOUND;
}

bool RunProgram(const TextValue& path, const TextValue& arguments, int32_t showChoice) {
    return ShellOpenWide(TextToUtf16(path), TextToUtf16(arguments), showChoice);
}
