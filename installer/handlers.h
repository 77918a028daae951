// The event handlers that the window description binds, and the table that
// hands them to the runtime.
#pragma once

#include <cstdint>
#include <span>

#include "download/http_downloader.h"
#include "runtime/program.h"

// The parameterless handlers are wrapped in lambdas by InstallerHandlers, because a binding passes
// an int32_t.
void OnStartWindowCreated();
void QuickInstall();
void CustomInstall();
void OnRunClick();
void OnExitClick();
void OnCustomLabelClick();
// Only the value 1 counts as the pointer being over the label; any other value restores the normal
// colour.
void OnCustomLabelHover(int32_t entered);
void OnBackToQuickClick();
void OnBackLabelHover(int32_t entered);
void OnChooseFolderClick();
void OnUnzipProgress(int32_t percent);

// The three progress routines add 0, 100 and 200 to their per cent, so the downloads must run in
// this order.
int32_t WINAPI OnAvatarPackProgress(const char* totalText, const char* receivedText, int32_t elapsedMs,
                                    const char* fetchedText);
int32_t WINAPI OnCosmeticPackProgress(const char* totalText, const char* receivedText, int32_t elapsedMs,
                                      const char* fetchedText);
int32_t WINAPI OnClientExeProgress(const char* totalText, const char* receivedText, int32_t elapsedMs,
                                   const char* fetchedText);

std::span<const HandlerBinding> InstallerHandlers();
