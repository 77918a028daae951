// The support module's start-up values.
#pragma once

#include <cstdint>

// Code page of every conversion between local text and UTF-16 in the support
// routines: 936 once InitUtilityModule has run, whatever the ANSI code page.
extern int32_t g_codePage;

int32_t InitMainModule();
int32_t InitUtilityModule();
