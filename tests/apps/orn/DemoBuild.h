#pragma once
// The sample game packed as scripts/demo.sh packs it: an application package of resource version 1
// (bundles only) and a server folder of version 2 that adds the signed hot-fix package and the
// configuration database, so that a first start downloads them.
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "apps/orn/Pack.h"

namespace orn::test {

// A file's text, or empty when it cannot be read: for failure messages that show logs which a
// failed run may never have written (engine::ReadWholeFile throws instead).
inline std::string ReadTextOrEmpty(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct DemoBuild {
    std::filesystem::path package;
    std::filesystem::path server;
};

struct DemoOptions {
    bool symbols = true;  // the server's hot-fix package comes with its symbol bundle
    int serverVersion = 2;
    // The server's hot-fix sources (default: the sample's).
    std::optional<std::filesystem::path> serverHotfix;
    // The package ships a hot-fix package and the configuration database of its own too.
    bool packageHotfix = false;
};

inline HotFixPackOptions DemoHotfix(const std::filesystem::path& sources, bool symbols) {
    HotFixPackOptions hotfix;
    hotfix.sources = sources;
    hotfix.signingKey = std::filesystem::path(ORN_SOURCE_DIR) / "samples/demo/keys/dev-signing-key.pem";
    hotfix.symbols = symbols;
    return hotfix;
}

// Packs the server folder alone (a new release for an existing package).
inline void PackDemoServer(const std::filesystem::path& server, const DemoOptions& options) {
    const std::filesystem::path source = ORN_SOURCE_DIR;
    PackOptions served;
    served.content = source / "samples/demo/content";
    served.server = server;
    served.resVersion = options.serverVersion;
    served.tables = source / "samples/demo/tables";
    served.hotfix =
        DemoHotfix(options.serverHotfix.value_or(source / "samples/demo/hotfix"), options.symbols);
    const PackResult result = Pack(served);
    if (!result.Ok()) throw std::runtime_error("packing the demo server failed: " + result.errors.front());
}

inline DemoBuild BuildDemo(const std::filesystem::path& folder, const DemoOptions& options = {}) {
    namespace fs = std::filesystem;
    const fs::path source = ORN_SOURCE_DIR;
    DemoBuild build{folder / "package", folder / "server"};
    PackOptions shipped;
    shipped.content = source / "samples/demo/content";
    shipped.streamingAssets = build.package / "StreamingAssets";
    shipped.resVersion = 1;
    if (options.packageHotfix) {
        shipped.tables = source / "samples/demo/tables";
        shipped.hotfix = DemoHotfix(source / "samples/demo/hotfix", options.symbols);
    }
    const PackResult result = Pack(shipped);
    if (!result.Ok()) throw std::runtime_error("packing the demo package failed: " + result.errors.front());
    PackDemoServer(build.server, options);
    fs::create_directories(build.package / "Resources");
    fs::copy(source / "shell/update/resources/VersionCheck", build.package / "Resources/VersionCheck",
             fs::copy_options::recursive);
    fs::copy(source / "samples/demo/package/Resources", build.package / "Resources",
             fs::copy_options::recursive);
    return build;
}

}  // namespace orn::test
