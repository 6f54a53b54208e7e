/*
 * Adds the `new` subcommand and runs it after parsing. AddNewCommand and RunNewIfChosen share the
 * object behind State: the first binds the folder argument to it, the second reads what the parser
 * stored. CreateNewGame does the writing, and its exceptions pass through to the caller.
 */
#include <CLI/CLI.hpp>

#include <iostream>

#include "apps/orn/Commands.h"
#include "apps/orn/NewGame.h"

namespace orn {
namespace {

struct NewCommand {
    CLI::App* command = nullptr;
    std::string folder;
};

NewCommand& State() {
    // Being static, the object outlives AddNewCommand, which the parser needs because it fills
    // `folder` later.
    static NewCommand state;
    return state;
}

}  // namespace

void AddNewCommand(CLI::App& app) {
    NewCommand& s = State();
    s.command = app.add_subcommand(
        "new", "Start a new game: a content tree that orn pack, orn serve and orn play run as it stands");
    s.command->add_option("folder", s.folder, "The new game's folder (new or empty)")->required();
}

int RunNewIfChosen() {
    NewCommand& s = State();
    if (!s.command || !s.command->parsed()) return -1;
    // This throws on failure, so the instructions below are printed only for a complete tree.
    const std::vector<std::string> files = CreateNewGame(s.folder);
    std::cout
        << "created " << s.folder << " (" << files.size() << " files)\n"
        << "next: read " << (std::filesystem::path(s.folder) / "README.md").string() << ", or run it now:\n"
        << "  cd " << s.folder << "\n"
        << "  orn pack content --tables tables --hotfix hotfix --signing-key keys/dev-signing-key.pem "
           "--hotfix-symbols \\\n"
        << "    --version-record Version.json --res-version 1 --streaming-assets package/StreamingAssets "
           "--server build/server\n"
        << "  orn serve build/server --port 8720 &\n"
        << "  orn play build/device --package package --until-started --after-start 60 "
           "--touches touches/tap-play.json\n";
    return 0;
}

}  // namespace orn
