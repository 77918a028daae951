/*
 * Opens the built installer as a data file and searches the raw bytes of two embedded resources,
 * the manifest and the window description, for text they must contain. The fixture loads the
 * module before each test and frees it afterwards, so the installer has to be built first.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {

// installer.exe lies in the build folder, two levels above this test.
std::string InstallerPath() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string p(path);
    // Each pass cuts the last part of the path: b\tests\runtime\x.exe becomes b\tests\runtime,
    // then b\tests, then b.
    for (int up = 0; up < 3; ++up) p = p.substr(0, p.find_last_of('\\'));
    return p + "\\installer.exe";
}

class InstallerResources : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = LoadLibraryExA(InstallerPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        // A failure here skips the test body but not TearDown, which therefore checks for null.
        ASSERT_NE(module_, nullptr) << InstallerPath();
    }
    void TearDown() override {
        if (module_) FreeLibrary(module_);
    }
    std::string Resource(LPCSTR name, LPCSTR type) {
        HRSRC r = FindResourceA(module_, name, type);
        if (!r) return {};
        auto* data = static_cast<const char*>(LockResource(LoadResource(module_, r)));
        // Resource data has no terminating zero, so its size must be given.
        return std::string(data, SizeofResource(module_, r));
    }
    HMODULE module_ = nullptr;
};

TEST_F(InstallerResources, ManifestAsksForAdministratorAndCommonControls6) {
    std::string manifest = Resource(MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24) /* RT_MANIFEST */);
    ASSERT_FALSE(manifest.empty());
    for (const char* needle : {
             R"(version="5.2.0.0" processorArchitecture="x86")",
             R"(name="Microsoft.Windows.Common-Controls" version="6.0.0.0")",
             R"(publicKeyToken="6595b64144ccf1df" language="*")",
             R"(requestedExecutionLevel level="requireAdministrator" uiAccess="false")",
         }) {
        EXPECT_NE(manifest.find(needle), std::string::npos) << needle;
    }
}

TEST_F(InstallerResources, WindowDescriptionIsCompiledIn) {
    std::string description = Resource("WINDOW_DESCRIPTION", MAKEINTRESOURCEA(10) /* RT_RCDATA */);
    EXPECT_NE(description.find("\"StartWindow\""), std::string::npos);
}

}  // namespace
