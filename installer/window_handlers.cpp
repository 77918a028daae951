// Placeholder until the window's handlers land.
#include "installer/handlers.h"

void OnRunClick() {}
void OnExitClick() {}
void OnCustomLabelClick() {}
void OnCustomLabelHover(int32_t) {}
void OnBackToQuickClick() {}
void OnBackLabelHover(int32_t) {}
void OnChooseFolderClick() {}
