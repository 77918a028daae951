// The installer's global state. Every text global is empty when the program
// is loaded and lives until ReleaseGlobals.
#pragma once

#include "download/http_downloader.h"
#include "runtime/text.h"

extern HttpDownloader* g_downloader;
extern TextValue g_serverHost;
extern TextValue g_installerVersion;
extern TextValue g_serverVersion;
extern TextValue g_productCode;
extern TextValue g_brandWord;
extern TextValue g_exeUrl;
extern TextValue g_updateUrl;
extern TextValue g_updateNotice;
extern TextValue g_defaultInstallDir;
extern TextValue g_customInstallDir;
extern TextValue g_exePath;

HttpDownloader* CreateDownloader();
// The exit routine: destroys the downloader and frees the text globals.
void ReleaseGlobals();
