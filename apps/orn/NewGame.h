#pragma once
// `orn new <folder>`: writes the content tree of a new game that `orn pack`, `orn serve` and
// `orn play` run to its Start as it stands: bundles with pack.json (a UI root, a screen with a
// button and a text, a level), the hot-fix Lua sources, a configuration table, the application
// package's built-in resources, a version record, a scripted tap, the development signing key and a
// README that walks through changing it and shipping a second release.
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace orn {

struct EmbeddedFile {
    const char* path;  // below the new game's folder, "/"-separated
    const unsigned char* data;
    std::size_t size;
};

// The files of the tree, built into the program (apps/orn/newgame and the shell's update screen).
const std::vector<EmbeddedFile>& NewGameFiles();

// Writes the tree into `folder`, which must not exist or be empty. Throws std::runtime_error with a
// message for the user otherwise, or when a file cannot be written; answers the files written.
std::vector<std::string> CreateNewGame(const std::filesystem::path& folder);

}  // namespace orn
