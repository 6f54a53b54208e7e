// The repository's development key is public: a build that trusts it must say so, and a release
// build must be able to take its own public keys from files.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "orn/BuildSettings.h"
#include "shell/app/DevelopmentKeys.h"
#include "tests/support/files/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// Checks through shell commands how the build treats its public keys: which warnings the version
// text prints, and which key files the CMake script accepts. RunCommand collects the output and
// status of each command, and both tests judge by these. The second test creates a fresh key pair
// with openssl, so it needs openssl and cmake on the path.
struct Output {
    std::string text;
    // Stays -1 when the command cannot be launched, so such a run never passes a check for 0.
    int status = -1;
};

Output RunCommand(const std::string& command) {
    Output out;
    // Error output is merged into the pipe, because the tests also look for messages that tools
    // print there.
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.text.append(buffer, n);
    // This is a wait status, not the plain exit code: on Linux an exit code of 1 arrives as 256.
    // Compare it only with 0.
    out.status = ::pclose(pipe);
    return out;
}

}  // namespace

TEST(DevelopmentKeysTest, ABuildTrustingTheDevelopmentKeySaysSoInItsVersionText) {
    const std::vector<std::string> warnings = Orn::DevelopmentKeyWarnings();
    // Each flag counts as 0 or 1, so one development key means exactly one warning and a build
    // with neither must give none.
    EXPECT_EQ(warnings.size(), static_cast<std::size_t>(orn_build::kHotFixKeyIsDevelopment) +
                                   static_cast<std::size_t>(orn_build::kManifestKeyIsDevelopment));
    const Output version = RunCommand(std::string(ORN_EXECUTABLE) + " play --version");
    EXPECT_EQ(version.status, 0) << version.text;
    EXPECT_EQ(version.text.rfind("orn play ", 0), 0u) << version.text;
    for (const std::string& w : warnings) EXPECT_NE(version.text.find("WARNING: " + w), std::string::npos);
    if (orn_build::kHotFixKeyIsDevelopment) {
        EXPECT_NE(version.text.find("development key for the hot-fix package"), std::string::npos);
    }
    if (orn_build::kManifestKeyIsDevelopment) {
        EXPECT_NE(version.text.find("development key for the server's resource manifest"), std::string::npos);
    }
}

TEST(DevelopmentKeysTest, TheReleaseKeyFileOptionTakesDerOrHexAndRefusesAnythingElse) {
    engine::test::TempFolder folder{"release-keys"};
    const fs::path dir = folder.Path();
    const std::string pem = (dir / "release.pem").string();
    ASSERT_EQ(RunCommand("openssl genpkey -algorithm ed25519 -out " + pem).status, 0);
    ASSERT_EQ(
        RunCommand("openssl pkey -in " + pem + " -pubout -outform DER -out " + (dir / "release.der").string())
            .status,
        0);
    std::ifstream derFile(dir / "release.der", std::ios::binary);
    const std::string der((std::istreambuf_iterator<char>(derFile)), std::istreambuf_iterator<char>());
    // An Ed25519 public key in this DER form is a fixed 12-byte header followed by the 32 key
    // bytes, 44 in all.
    ASSERT_EQ(der.size(), 44u);
    std::string hex;
    for (const char c : der.substr(12)) {
        static constexpr char kDigits[] = "0123456789abcdef";
        // The cast keeps bytes of 128 and above from becoming negative indexes. Byte 0xe5 gives 14
        // and then 5, written as "e5".
        hex += kDigits[static_cast<unsigned char>(c) >> 4];
        hex += kDigits[static_cast<unsigned char>(c) & 15];
    }
    std::ofstream(dir / "release.hex") << hex << "\n";
    // 62 digits are 31 bytes, one short of a key.
    std::ofstream(dir / "short.hex") << hex.substr(0, 62) << "\n";
    std::ofstream(dir / "junk.txt") << "not a key\n";
    struct Case {
        const char* file;
        bool accepted;
    };
    const Case cases[] = {
        {"release.der", true}, {"release.hex", true}, {"release.pem", false},
        {"short.hex", false},  {"junk.txt", false},   {"missing.der", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Output out = RunCommand("cmake -DORN_KEY_FILE=" + (dir / c.file).string() + " -P " +
                                      ORN_SOURCE_DIR + "/cmake/OrnPublicKey.cmake");
        if (c.accepted) {
            EXPECT_EQ(out.status, 0) << out.text;
            // Both accepted files hold the same key, so DER and hex input must lead to the same 64
            // digits.
            EXPECT_NE(out.text.find(hex), std::string::npos) << out.text;
        } else {
            EXPECT_NE(out.status, 0) << out.text;
            // Requiring the message as well as a failure status keeps an unrelated error, such as
            // cmake not being found, from passing as a refusal.
            EXPECT_NE(out.text.find("public key file"), std::string::npos) << out.text;
        }
    }
}
