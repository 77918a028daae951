// The runtime's application start-up: calls the installer's entry and runs
// the shutdown when it returns.
#include <windows.h>

#include "runtime/program.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    int32_t code = ProgramStart();
    EndProgram(code);
}
