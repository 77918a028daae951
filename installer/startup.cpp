// Placeholder until the start-up sequence lands.
#include "installer/handlers.h"

void OnStartWindowCreated() {}
