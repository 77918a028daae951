// A placeholder for the libraries that the demo server hands out: a valid DLL
// that does nothing.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
