/*
 * Checks the MD5 routine against known digests in this process, then checks its behaviour without
 * a CryptoAPI provider in a child process. The child is md5_probe.exe: RunProbe writes or removes
 * a Wine DLL override in the registry, starts the probe and returns the text it wrote to a file.
 * The override outlives both processes, so the last call has to be the one that removes it.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/md5_hex.h"

namespace {

struct Vector {
    const char* input;
    const char* digest;  // lower case
};

// The test suite of RFC 1321, appendix A.5.
const Vector kRfc1321[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(Md5Hex, Rfc1321VectorsWithBothFlags) {
    for (const auto& v : kRfc1321) {
        const ByteSet data = TextToBytes(v.input);
        const TextValue lower = v.digest;
        // Derived from the lower-case digest, so each vector needs only one spelling for all the
        // flag combinations.
        const TextValue upper = TextToUpper(lower);
        EXPECT_EQ(Md5Hex(data), lower) << v.input;
        EXPECT_EQ(Md5Hex(data, false, false), lower) << v.input;
        EXPECT_EQ(Md5Hex(data, true), upper) << v.input;
        // The short form is the middle 16 of the 32 digits, positions 8 to 23: for "abc" it is
        // 3cd24fb0d6963f7d.
        EXPECT_EQ(Md5Hex(data, false, true), lower.substr(8, 16)) << v.input;
        EXPECT_EQ(Md5Hex(data, true, true), upper.substr(8, 16)) << v.input;
    }
}

TEST(Md5Hex, HashesTheBytesAsPassed) {
    // The guard's fixed text, 26 GBK bytes without a terminator.
    const ByteSet fixed = TextToBytes("你懒得输入，我就写死，略略");
    // Thirteen characters of two bytes each. Another source encoding would change the count and
    // stop the test here, before a puzzling digest mismatch.
    ASSERT_EQ(fixed.size(), 26u);
    EXPECT_EQ(Md5Hex(fixed), "917b41c1b5ace220c8b4dcacd5857727");
    ByteSet withZero = TextToBytes("abc");
    // One added zero byte must change the digest, which shows that a terminator is hashed when it
    // is passed.
    withZero.push_back(0);
    EXPECT_NE(Md5Hex(withZero), "900150983cd24fb0d6963f7d28e17f72");
}

// The third argument is the room for the digest in bytes, and the text has two digits for each
// byte: 16 bytes give 32 digits, 20 bytes give 40.
TEST(HashToHex, DigestLengthRules) {
    const ByteSet abc = TextToBytes("abc");
    EXPECT_EQ(HashToHex(abc, 0x8003, 16), "900150983CD24FB0D6963F7D28E17F72");
    // More room than the digest: two digits for each byte reported.
    EXPECT_EQ(HashToHex(abc, 0x8003, 20), "900150983CD24FB0D6963F7D28E17F72");
    // Too little room: CryptGetHashParam fails.
    EXPECT_EQ(HashToHex(abc, 0x8003, 8), "");
    // SHA-1 through the same routine.
    EXPECT_EQ(HashToHex(abc, 0x8004, 20), "A9993E364706816ABA3E25717850C26C9CD0D89D");
    // An algorithm the provider does not know: CryptCreateHash fails.
    EXPECT_EQ(HashToHex(abc, 0x7FFF, 16), "");
}

// Keeps the closing backslash, so file names can be appended directly. Without a backslash in the
// path, npos + 1 wraps to 0 and the result is empty.
std::string ProgramFolder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string p(path);
    return p.substr(0, p.find_last_of('\\') + 1);
}

// Runs md5_probe.exe, with Wine's per-program DLL override disabling the
// provider DLL when asked; returns what it wrote.
std::string RunProbe(bool withoutProvider) {
    // The key names the probe's executable, so the override applies to that program and this test
    // process keeps its provider.
    const char* key = "Software\\Wine\\AppDefaults\\md5_probe.exe\\DllOverrides";
    HKEY hkey = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &hkey, nullptr) != ERROR_SUCCESS) {
        ADD_FAILURE() << "cannot open the override key";
        return {};
    }
    if (withoutProvider) {
        RegSetValueExA(hkey, "rsaenh", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1);
    } else {
        RegDeleteValueA(hkey, "rsaenh");
    }
    RegCloseKey(hkey);

    const std::string out = ProgramFolder() + "md5_probe_" + (withoutProvider ? "off" : "on") + ".txt";
    // Removes the output of an earlier run, which could otherwise be read as the result of a probe
    // that wrote nothing.
    DeleteFileA(out.c_str());
    // Both paths are quoted because the program folder may contain spaces, which would split the
    // command line.
    std::string command = "\"";
    command.append(ProgramFolder()).append("md5_probe.exe\" \"").append(out).append("\"");
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        ADD_FAILURE() << "cannot start the probe";
        return {};
    }
    WaitForSingleObject(pi.hProcess, 20000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    std::ifstream in(out, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    DeleteFileA(out.c_str());
    return ss.str();
}

TEST(Md5Hex, EmptyWhenNoProviderContextCanBeAcquired) {
    // The normal case runs first and shows that the probe works. The lines follow its flags 0 to
    // 3: bit 1 selects upper case, bit 2 the short form.
    EXPECT_EQ(RunProbe(false),
              "[900150983cd24fb0d6963f7d28e17f72]\n[900150983CD24FB0D6963F7D28E17F72]\n"
              "[3cd24fb0d6963f7d]\n[3CD24FB0D6963F7D]\n");
    // Four bracket pairs prove that the probe ran and got empty digests; a probe that failed to
    // write would give an empty string instead.
    EXPECT_EQ(RunProbe(true), "[]\n[]\n[]\n[]\n");
    RunProbe(false);  // leaves the prefix as it was
}

}  // namespace
