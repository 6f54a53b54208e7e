#include <CLI/CLI.hpp>

#include <iostream>

#include "apps/orn/Commands.h"
#include "apps/orn/Pack.h"

namespace orn {
namespace {

struct PackCommand {
    CLI::App* command = nullptr;
    PackOptions options;
    std::string streaming;
    std::string server;
};

PackCommand& State() {
    static PackCommand state;
    return state;
}

}  // namespace

void AddPackCommand(CLI::App& app) {
    PackCommand& s = State();
    s.command = app.add_subcommand(
        "pack", "Build resource bundles, the manifest bundle and ABFiles.txt from a content folder");
    s.command->add_option("content", s.options.content, "The content folder")
        ->required()
        ->check(CLI::ExistingDirectory);
    s.command->add_option("--streaming-assets", s.streaming, "Output: the package's streaming assets folder");
    s.command->add_option("--server", s.server, "Output: the resource server's folder");
    s.command->add_option("--platform", s.options.platform, "Platform name; names the manifest bundle")
        ->capture_default_str();
    s.command->add_option("--res-version", s.options.resVersion, "Resource version in the ABFiles.txt header")
        ->capture_default_str();
    s.command->add_option("--version-data", s.options.versionData, "Second field of the ABFiles.txt header");
    s.command->footer(kContentLayoutHelp);
}

int RunPackIfChosen() {
    PackCommand& s = State();
    if (!s.command || !s.command->parsed()) return -1;
    if (!s.streaming.empty()) s.options.streamingAssets = s.streaming;
    if (!s.server.empty()) s.options.server = s.server;
    const PackResult result = Pack(s.options);
    if (!result.Ok()) {
        for (const auto& e : result.errors) std::cerr << "error: " << e << "\n";
        std::cerr << "orn pack: " << result.errors.size()
                  << (result.errors.size() == 1 ? " error" : " errors") << "; nothing written\n";
        return 1;
    }
    for (const auto& b : result.bundles) std::cout << "packed " << b << "\n";
    return 0;
}

}  // namespace orn
