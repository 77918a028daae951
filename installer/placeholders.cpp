// Handlers whose work lands with later changes; each does nothing yet.
#include "installer/handlers.h"

// InstallerHandlers refers to these names, so each needs a definition to link; a program can hold
// just one non-inline definition of each.
void OnStartWindowCreated() {}
void QuickInstall() {}
void CustomInstall() {}
void OnRunClick() {}
void OnExitClick() {}
void OnCustomLabelClick() {}
void OnCustomLabelHover(int32_t) {}
void OnBackToQuickClick() {}
void OnBackLabelHover(int32_t) {}
void OnChooseFolderClick() {}
void OnUnzipProgress(int32_t) {}
// Returns 0, as ShowDownloadProgress does.
int32_t WINAPI OnAvatarPackProgress(const char*, const char*, int32_t, const char*) { return 0; }
int32_t WINAPI OnCosmeticPackProgress(const char*, const char*, int32_t, const char*) { return 0; }
int32_t WINAPI OnClientExeProgress(const char*, const char*, int32_t, const char*) { return 0; }
