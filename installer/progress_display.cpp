// Placeholder until the progress display lands.
#include "installer/handlers.h"

void OnUnzipProgress(int32_t) {}
int32_t WINAPI OnAvatarPackProgress(const char*, const char*, int32_t, const char*) { return 0; }
int32_t WINAPI OnCosmeticPackProgress(const char*, const char*, int32_t, const char*) { return 0; }
int32_t WINAPI OnClientExeProgress(const char*, const char*, int32_t, const char*) { return 0; }
