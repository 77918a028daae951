/*
 * Defines the state the installer's steps share and brackets its life: CreateDownloader comes
 * first, ReleaseGlobals last.
 */
#include <new>

#include "installer/globals.h"
#include "runtime/program.h"

HttpDownloader* g_downloader = nullptr;
TextValue g_serverHost;
TextValue g_installerVersion;
TextValue g_serverVersion;
TextValue g_productCode;
TextValue g_brandWord;
TextValue g_exeUrl;
TextValue g_updateUrl;
TextValue g_updateNotice;
TextValue g_defaultInstallDir;
TextValue g_customInstallDir;
TextValue g_exePath;

// Placement new on AllocMemory, so the object must end through Destroy and FreeMemory, not delete.
HttpDownloader* CreateDownloader() {
    g_downloader = new (AllocMemory(sizeof(HttpDownloader))) HttpDownloader();
    return g_downloader;
}

void ReleaseGlobals() {
    // There is no null check, so CreateDownloader must have run.
    g_downloader->Destroy();
    FreeMemory(g_downloader);
    // Freed in this order; each is empty afterwards.
    for (TextValue* text : {&g_serverHost, &g_customInstallDir, &g_exeUrl, &g_brandWord, &g_exePath,
                            &g_defaultInstallDir, &g_installerVersion, &g_serverVersion, &g_productCode,
                            &g_updateUrl, &g_updateNotice}) {
        // Swapping with a temporary releases the buffer as well.
        if (!text->empty()) TextValue().swap(*text);
    }
}
