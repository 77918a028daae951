// Start-up cost of the runtime: parsing the window description and binding
// its handlers, repeated.
#include <windows.h>

#include <cstdio>

#include "installer/handlers.h"
#include "ui/window_description.h"

// Fetches the description once before the clock starts, then parses it 200 times and prints the
// mean time of one parse.
int main() {
    std::string_view json = ui::LoadResourceBytes("WINDOW_DESCRIPTION");
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    constexpr int kRounds = 200;
    QueryPerformanceCounter(&start);
    for (int i = 0; i < kRounds; ++i) {
        // A new object each round keeps earlier results out of the parse; its construction and
        // destruction are timed too.
        ui::WindowDescription description;
        ui::ParseWindowDescription(json, description);
    }
    QueryPerformanceCounter(&end);
    double ms = (end.QuadPart - start.QuadPart) * 1000.0 / frequency.QuadPart / kRounds;
    std::printf("description parse: %.3f ms per load (%zu bytes)\n", ms, json.size());
    return 0;
}
