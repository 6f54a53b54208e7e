/*
 * Builds a warning line for each public key that the build settings flag as the development key,
 * and logs those lines.
 */
#include "shell/app/DevelopmentKeys.h"

#include "engine/core/Log.h"
#include "orn/BuildSettings.h"

namespace Orn {

std::vector<std::string> DevelopmentKeyWarnings() {
    std::vector<std::string> lines;
    const auto add = [&](bool development, const char* what, const char* setting) {
        if (!development) return;
        lines.push_back(
            std::string("DEVELOPMENT KEY: this build trusts the repository's development key for ") + what +
            "; anyone can sign what it accepts. A release build sets " + setting + ".");
    };
    // Each key is tested separately, so replacing just one still leaves the other's line.
    add(orn_build::kHotFixKeyIsDevelopment, "the hot-fix package", "ORN_HOTFIX_PUBLIC_KEY_FILE");
    add(orn_build::kManifestKeyIsDevelopment, "the server's resource manifest",
        "ORN_MANIFEST_PUBLIC_KEY_FILE");
    return lines;
}

int WarnAboutDevelopmentKeys() {
    const std::vector<std::string> lines = DevelopmentKeyWarnings();
    // Goes directly to the engine log, so CLog::isShowLog cannot silence it.
    for (const std::string& line : lines) engine::Log::Warning(line);
    return static_cast<int>(lines.size());
}

}  // namespace Orn
