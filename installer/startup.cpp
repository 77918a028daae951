// The start-up sequence inside the start window's Created event, and the
// check of the installer's version against the download server.
#include <windows.h>

#include "installer/globals.h"
#include "installer/handlers.h"
#include "runtime/net_services.h"
#include "runtime/program.h"
#include "runtime/units.h"
#include "support/single_instance.h"
#include "support/text_markers.h"
#include "tools/encipher/server_host_cipher.h"

// Declared here because the Created handler calls down the chain before the definitions appear.
void InitInstallDefaults();
void CheckServerAndUpdate(int32_t edition);

namespace {

struct ProductRow {
    const char* title;
    const char* code;
    const char* brand;
};

// The title label's text selects the row, so a title here must equal that text exactly.
const ProductRow ProductTable[] = {
    {"VUZTarnel助手", "tn", "Tarnel"}, {"VUZVorlen助手", "vr", "Vorlen"}, {"QXrivi", "QX", "QX"},
    {"VUZCaskel助手", "ck", "Caskel"}, {"VUZOmbrel助手", "ob", "Ombrel"}, {"JVdade", "JV", "JV"},
};

constexpr char kTitleLabel[] = "标签_软件名";

TextValue ProductTitle() { return GetUnitPropertyText(kTitleLabel, UnitProperty::Text); }

// The value of the first entry key + "=（" ... "）" in the control text.
TextValue ControlValue(const TextValue& control, const TextValue& key) {
    // With the key \"更新提示\" the opening marker is \"更新提示=（\", and the value runs up to \"）\".
    return TextBetweenMarkers(control, key + "=（", "）");
}

// The update address comes from the server: only a web address goes to the
// shell, never a program path or another scheme.
bool IsWebAddress(const TextValue& address) {
    for (const char* scheme : {"http://", "https://"}) {
        if (TextCompare(TextLeft(address, TextLength(scheme)), scheme, false) == 0) return true;
    }
    return false;
}

}  // namespace

void OnStartWindowCreated() {
    TextValue title = ProductTitle();
    for (const char* label : {"标签_软件名1", "标签_软件名2", "标签_软件名3"}) {
        SetUnitProperty(label, UnitProperty::Text, title);
    }
    // Comes before InitInstallDefaults, so the instance check precedes the server request.
    EnsureSingleInstance(ProductTitle(), true, TextValue("请勿重复运行本程序，如程序未响应请尝试重启电脑！"),
                         MB_OK | MB_ICONEXCLAMATION, true);
    InitInstallDefaults();
}

void InitInstallDefaults() {
    g_installerVersion = "V11";
    // No separator is added, so the folder text must end in a backslash itself.
    g_defaultInstallDir = SpecialFolderPath(8) + "Tarnel";
    CheckServerAndUpdate(0);
}

void CheckServerAndUpdate(int32_t edition) {
    PumpMessages();
    // The host must be set first: the control file's address and g_exeUrl are both built from it.
    g_serverHost = ToText(DecipherBytes(ServerHostCiphertext, ServerHostKey, 2));
    TextValue control = Utf8ToLocalText(HttpGetBytes("http://" + g_serverHost + ":5001/qfa/azq.txt"));
    g_serverVersion = ControlValue(control, "安装器版本号");
    // An empty version stands for every failure, whether nothing arrived or the reply lacks the
    // entry.
    if (g_serverVersion.empty()) {
        ShowMessageBox("连接服务器失败，请稍后重试", MB_OK, "提示");
        EndProgram(0);
    }

    // Title \"VUZVorlen助手\" gives code \"vr\" and brand \"Vorlen\". Without a matching row both
    // texts keep their earlier value, which is empty at start-up.
    for (const ProductRow& row : ProductTable) {
        if (ProductTitle() == row.title) {
            g_productCode = row.code;
            g_brandWord = row.brand;
        }
    }
    bool direct = edition == 0;
    // For code \"vr\" the address ends in \"vr_z.exe\" with edition 0 and in \"vr_f.exe\"
    // otherwise.
    g_exeUrl = "http://" + g_serverHost + ":5001/qfa/exe/zcx/" + g_productCode + (direct ? "_z.exe" : "_f.exe");
    // The key starts with the brand, so the table search has to come first.
    g_updateUrl = ControlValue(control, g_brandWord + (direct ? "自销更新跳转" : "分销更新跳转"));
    g_updateNotice = ControlValue(control, "更新提示");

    // Any difference counts, a lower server version too, so \"V11\" must change together with the
    // server's entry.
    if (g_installerVersion != g_serverVersion) {
        SetWindowTopmost(GetWindowHandle());
        ShowMessageBox(g_updateNotice, MB_OK, "提示");
        if (IsWebAddress(g_updateUrl)) OpenWebPage(g_updateUrl);
        EndProgram(0);
    }
}
