/*
 * Declares the command line of `orn pack` and turns the parsed values into one call of Pack. The
 * two entry points share a single static state: AddPackCommand binds the options to it, the parser
 * fills it in, and RunPackIfChosen reads it afterwards. They must therefore run in that order,
 * with the parse between them. Options that may be absent are first parsed into plain strings and
 * flags, and are copied into the optional fields of PackOptions only when they were given.
 */
#include <CLI/CLI.hpp>

#include <iostream>

#include "apps/orn/Commands.h"
#include "apps/orn/Pack.h"

namespace orn {
namespace {

// The strings stand for optional paths: an empty one means "not given", so `--server ""` acts like
// leaving the option out. The fields of `options` bound directly keep their PackOptions defaults
// unless the command line sets them.
struct PackCommand {
    CLI::App* command = nullptr;
    PackOptions options;
    std::string streaming;
    std::string server;
    std::string hotfix;
    std::string signingKey;
    std::string manifestKey;
    bool hotfixSymbols = false;
    bool stripHotfix = false;
    std::string versionRecord;
    std::string tables;
};

// CLI11 keeps references to the bound variables and writes to them during the parse, after
// AddPackCommand has returned. A static object outlives that; a local one would leave the
// references dangling.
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
    s.command->add_option("--streaming-assets", s.streaming,
                          "Output: the package's streaming assets folder (bundles go to <it>/<platform>/)");
    s.command->add_option("--server", s.server, "Output: the resource server's folder");
    s.command->add_option("--platform", s.options.platform, "Platform name; names the manifest bundle")
        ->capture_default_str();
    // Zero is accepted, a negative version is refused by the parser. The default shown in the help
    // is the value the field holds at this point, so a new default belongs in PackOptions.
    s.command->add_option("--res-version", s.options.resVersion, "Resource version in the ABFiles.txt header")
        ->capture_default_str()
        ->check(CLI::NonNegativeNumber);
    s.command->add_option("--version-data", s.options.versionData, "Second field of the ABFiles.txt header");
    s.command
        ->add_option("--hotfix", s.hotfix,
                     "Folder of the hot-fix Lua sources: compiled, signed and encrypted into data/ilr/ornhot")
        ->check(CLI::ExistingDirectory);
    s.command
        ->add_option("--signing-key", s.signingKey,
                     "Ed25519 private key (PEM) that signs the hot-fix package")
        ->check(CLI::ExistingFile);
    s.command
        ->add_option("--manifest-key", s.manifestKey,
                     "Ed25519 private key (PEM) that signs the server's ABFiles.txt (default: --signing-key)")
        ->check(CLI::ExistingFile);
    s.command
        ->add_option("--tables", s.tables,
                     "Configuration tables folder (<Name>.json each): packed as the resource \"Config\"")
        ->check(CLI::ExistingDirectory);
    s.command->add_flag(
        "--hotfix-symbols", s.hotfixSymbols,
        "Also write the symbol bundle data/ilr/ornhot_pdb (unstripped chunks for debug mode)");
    s.command
        ->add_option("--version-record", s.versionRecord,
                     "Version record (JSON) that <server>/Version.json starts from; ResVersion comes from "
                     "--res-version")
        ->check(CLI::ExistingFile);
    s.command->add_flag("--strict", s.options.strict,
                        "Warnings are errors (files that no bundle takes): nothing is written then");
    s.command->add_flag("--force", s.options.force,
                        "Write even when an output already holds --res-version with other content "
                        "(devices with that version would not fetch the change)");
    s.command->add_flag("--strip-hotfix", s.stripHotfix,
                        "Ship the hot-fix chunks without line information (smaller; errors then read "
                        "\"?:-1:\" outside debug mode)");
    s.command->footer(kContentLayoutHelp);
}

// Returns -1 when another subcommand was chosen, so the caller can try the next one; otherwise the
// result is an exit code, 0 for success and 1 for errors.
int RunPackIfChosen() {
    PackCommand& s = State();
    if (!s.command || !s.command->parsed()) return -1;
    if (!s.streaming.empty()) s.options.streamingAssets = s.streaming;
    if (!s.server.empty()) s.options.server = s.server;
    // Any one of the four hot-fix options asks for the package, which then needs both the sources
    // and the key. `--strip-hotfix` alone, for example, ends here with exit code 1 before Pack
    // runs, rather than being ignored.
    if (!s.hotfix.empty() || !s.signingKey.empty() || s.hotfixSymbols || s.stripHotfix) {
        if (s.hotfix.empty() || s.signingKey.empty()) {
            std::cerr << "error: the hot-fix package needs both --hotfix and --signing-key\n";
            return 1;
        }
        HotFixPackOptions hotfix;
        hotfix.sources = s.hotfix;
        hotfix.signingKey = s.signingKey;
        hotfix.symbols = s.hotfixSymbols;
        hotfix.strip = s.stripHotfix;
        s.options.hotfix = std::move(hotfix);
    }
    if (!s.tables.empty()) s.options.tables = s.tables;
    if (!s.versionRecord.empty()) s.options.versionRecord = s.versionRecord;
    // Stays unset when not given; the fallback to the hot-fix key is left to Pack.
    if (!s.manifestKey.empty()) s.options.manifestKey = s.manifestKey;
    const PackResult result = Pack(s.options);
    // Warnings are printed before the result is checked, so they also appear on a failed run.
    // Messages go to stderr and only the names of packed bundles to stdout.
    for (const auto& w : result.warnings) std::cerr << "warning: " << w << "\n";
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
