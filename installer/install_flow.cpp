// Placeholder until the install flow lands.
#include "installer/handlers.h"

void QuickInstall() {}
void CustomInstall() {}
