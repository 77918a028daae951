/*
 * Holds the shared code page, which stays 0 until InitUtilityModule sets it to 936.
 */
#include "support/module_startup.h"

int32_t g_codePage = 0;

int32_t InitMainModule() { return 0; }

int32_t InitUtilityModule() {
    g_codePage = 936;
    return 0;
}
