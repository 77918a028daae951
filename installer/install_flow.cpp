#include <string_view>

#include "installer/globals.h"
#include "installer/handlers.h"
#include "runtime/files.h"
#include "runtime/net_services.h"
#include "runtime/program.h"
#include "runtime/shell_services.h"
#include "runtime/units.h"
#include "runtime/zip_unit.h"
#include "support/folder_tree.h"

namespace {

constexpr int32_t kQuickInstallPage = 0;
constexpr int32_t kCustomInstallPage = 1;
constexpr int32_t kInstallingPage = 2;
constexpr int32_t kFinishedPage = 3;
constexpr int32_t kDesktopFolder = 3;

// Every Windows program and library begins so; a login or error page served
// with status 200 in its place does not.
constexpr std::string_view kProgramSignature = "MZ";

TextValue ServerUrl(const char* path) { return "http://" + g_serverHost + path; }

// A fresh copy of the title each time: a handler run while messages are
// processed may have changed the label.
TextValue ProductTitle() { return GetUnitPropertyText("标签_软件名", UnitProperty::Text); }

TextValue AvatarPack(const TextValue& installDir) { return installDir + "\\Data\\image\\head\\头像.zip"; }
TextValue CosmeticPack(const TextValue& installDir) { return installDir + "\\Data\\image\\美化.zip"; }

void CreateFolderSet(const TextValue& installDir) {
    for (const char* folder : {"", "\\Data", "\\Config", "\\resource", "\\resource\\Mountcache", "\\Data\\image",
                               "\\Data\\image\\head", "\\Data\\image\\uncentered"}) {
        MakeDirectory(installDir + folder);
    }
}

void ShowStatus(const char* text) { SetUnitProperty("标签_提示文本", UnitProperty::Text, text); }

// A library replaces the earlier one only when the whole of it arrived.
bool FetchLibrary(const char* serverPath, const TextValue& localPath) {
    ByteSet bytes = HttpGetBytes(ServerUrl(serverPath));
    if (bytes.size() < kProgramSignature.size() ||
        std::string_view(reinterpret_cast<const char*>(bytes.data()), kProgramSignature.size()) != kProgramSignature) {
        return false;
    }
    return ReplaceFileWithBytes(localPath, bytes);
}

// The steps shared by both entry points, each run only when the one before it
// succeeded. installDir refers to the global itself, so every step reads the
// folder as it is when the step runs.
bool InstallFiles(const TextValue& installDir) {
    if (g_downloader->Download(ServerUrl(":5001/qfa/shuju/yxtx.zip"), AvatarPack(installDir), OnAvatarPackProgress) !=
        Succeeded) {
        return false;
    }
    PumpMessages();
    if (!FetchLibrary(":5001/qfa/shuju/libcurl.dll", installDir + "\\libcurl.dll") ||
        !FetchLibrary(":5001/qfa/shuju/HPSocket4C.dll", installDir + "\\HPSocket4C.dll")) {
        return false;
    }
    if (g_downloader->Download(ServerUrl(":5001/qfa/shuju/mhtp.zip"), CosmeticPack(installDir),
                               OnCosmeticPackProgress) != Succeeded ||
        g_downloader->Download(g_exeUrl, installDir + "\\" + ProductTitle() + ".exe", OnClientExeProgress, std::nullopt,
                               nullptr, kProgramSignature) != Succeeded) {
        return false;
    }

    // The installed tool finds its folder through the settings file; a missing
    // shortcut only costs the user a click.
    if (!WriteIniEntry("C:\\Tarnel.ini", "prompt", "prompt",
                       "这是" + g_brandWord + "助手生成的一个配置文件，请勿删除") ||
        !WriteIniEntry("C:\\Tarnel.ini", "BASE", "path", installDir)) {
        return false;
    }
    CreateShortcut(SpecialFolderPath(kDesktopFolder) + ProductTitle(), installDir + "\\" + ProductTitle() + ".exe");
    g_exePath = installDir + "\\" + ProductTitle() + ".exe";

    ShowStatus("正在解压所需数据...");
    if (!UnzipToFolder("ZIP压缩1", AvatarPack(installDir), installDir + "\\Data\\image\\head\\")) return false;
    ShowStatus("即将完成安装，请稍等...");
    TextValue resourceFolder = installDir + "\\Data\\image\\resource";
    if (IsDirectory(resourceFolder)) {
        // Emptied only for a pack that will unpack whole.
        if (!VerifyZipArchive(CosmeticPack(installDir))) return false;
        EmptyDirectory(resourceFolder);
    }
    if (!UnzipToFolder("ZIP压缩1", CosmeticPack(installDir), installDir + "\\Data\\image\\")) return false;
    RemoveFile(AvatarPack(installDir));
    RemoveFile(CosmeticPack(installDir));
    return true;
}

void ShowInstallingPage() {
    SetWindowCloseBlocked(true);
    SetUnitProperty("选择夹EX1", UnitProperty::CurrentPage, kInstallingPage);
    ShowStatus("正在安装中，请耐心等待...");
    SetUnitProperty("图片按钮_退出", UnitProperty::Disabled, 1);
}

// Says so and puts the window back where the install started, ready for
// another try. What this run replaced whole stays; the archives go.
void ShowInstallFailed(const TextValue& installDir, int32_t startPage) {
    RemoveFile(AvatarPack(installDir));
    RemoveFile(CosmeticPack(installDir));
    ShowMessageBox("安装失败，请稍后重试", MB_OK | MB_ICONERROR, "提示", GetWindowHandle());
    SetUnitProperty("选择夹EX1", UnitProperty::CurrentPage, startPage);
    SetUnitProperty("进度条EX1", UnitProperty::Position, 0);
    SetUnitProperty("标签_进度", UnitProperty::Text, "0%");
}

void FinishInstall(const TextValue& installDir, int32_t startPage) {
    if (InstallFiles(installDir)) {
        SetUnitProperty("选择夹EX1", UnitProperty::CurrentPage, kFinishedPage);
    } else {
        ShowInstallFailed(installDir, startPage);
    }
    SetUnitProperty("图片按钮_退出", UnitProperty::Disabled, 0);
    SetWindowCloseBlocked(false);
}

void CreateDefaultFolders() {
    PumpMessages();
    CreateFolderSet(g_defaultInstallDir);
}

void CreateCustomFolders() { CreateFolderSet(g_customInstallDir); }

}  // namespace

void QuickInstall() {
    PumpMessages();
    ShowInstallingPage();
    CreateDefaultFolders();
    FinishInstall(g_defaultInstallDir, kQuickInstallPage);
}

void CustomInstall() {
    PumpMessages();
    CreateCustomFolders();
    ShowInstallingPage();
    FinishInstall(g_customInstallDir, kCustomInstallPage);
}
