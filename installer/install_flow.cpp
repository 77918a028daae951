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

constexpr int32_t kInstallingPage = 2;
constexpr int32_t kFinishedPage = 3;
constexpr int32_t kDesktopFolder = 3;

TextValue ServerUrl(const char* path) { return "http://" + g_serverHost + path; }

// A fresh copy of the title each time: a handler run while messages are
// processed may have changed the label.
TextValue ProductTitle() { return GetUnitPropertyText("标签_软件名", UnitProperty::Text); }

void CreateFolderSet(const TextValue& installDir) {
    for (const char* folder : {"", "\\Data", "\\Config", "\\resource", "\\resource\\Mountcache", "\\Data\\image",
                               "\\Data\\image\\head", "\\Data\\image\\uncentered"}) {
        MakeDirectory(installDir + folder);
    }
}

void ShowStatus(const char* text) { SetUnitProperty("标签_提示文本", UnitProperty::Text, text); }

// Steps shared by both entry points. installDir refers to the global itself,
// so every step reads the folder as it is when the step runs.
void InstallFiles(const TextValue& installDir) {
    g_downloader->Download(ServerUrl(":5001/qfa/shuju/yxtx.zip"), installDir + "\\Data\\image\\head\\头像.zip",
                           OnAvatarPackProgress);
    PumpMessages();
    WriteBytesToFile(installDir + "\\libcurl.dll", HttpGetBytes(ServerUrl(":5001/qfa/shuju/libcurl.dll")));
    WriteBytesToFile(installDir + "\\HPSocket4C.dll", HttpGetBytes(ServerUrl(":5001/qfa/shuju/HPSocket4C.dll")));
    g_downloader->Download(ServerUrl(":5001/qfa/shuju/mhtp.zip"), installDir + "\\Data\\image\\美化.zip",
                           OnCosmeticPackProgress);
    g_downloader->Download(g_exeUrl, installDir + "\\" + ProductTitle() + ".exe", OnClientExeProgress);

    WriteIniEntry("C:\\Tarnel.ini", "prompt", "prompt", "这是" + g_brandWord + "助手生成的一个配置文件，请勿删除");
    WriteIniEntry("C:\\Tarnel.ini", "BASE", "path", installDir);
    CreateShortcut(SpecialFolderPath(kDesktopFolder) + ProductTitle(), installDir + "\\" + ProductTitle() + ".exe");
    g_exePath = installDir + "\\" + ProductTitle() + ".exe";

    ShowStatus("正在解压所需数据...");
    UnzipToFolder("ZIP压缩1", installDir + "\\Data\\image\\head\\头像.zip", installDir + "\\Data\\image\\head\\");
    ShowStatus("即将完成安装，请稍等...");
    if (IsDirectory(installDir + "\\Data\\image\\resource")) EmptyDirectory(installDir + "\\Data\\image\\resource");
    UnzipToFolder("ZIP压缩1", installDir + "\\Data\\image\\美化.zip", installDir + "\\Data\\image\\");
    RemoveFile(installDir + "\\Data\\image\\head\\头像.zip");
    RemoveFile(installDir + "\\Data\\image\\美化.zip");

    SetUnitProperty("选择夹EX1", UnitProperty::CurrentPage, kFinishedPage);
    SetUnitProperty("图片按钮_退出", UnitProperty::Disabled, 0);
}

void ShowInstallingPage() {
    SetUnitProperty("选择夹EX1", UnitProperty::CurrentPage, kInstallingPage);
    ShowStatus("正在安装中，请耐心等待...");
    SetUnitProperty("图片按钮_退出", UnitProperty::Disabled, 1);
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
    InstallFiles(g_defaultInstallDir);
}

void CustomInstall() {
    PumpMessages();
    CreateCustomFolders();
    ShowInstallingPage();
    InstallFiles(g_customInstallDir);
}
