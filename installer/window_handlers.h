// What the folder picker's handler does with the folder the dialog returned:
// sets the folder field and g_customInstallDir.
#pragma once

#include "runtime/text.h"

void ApplyChosenFolder(const TextValue& folder);
