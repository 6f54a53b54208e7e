#pragma once
// The subcommands of orn. Each adds itself to the application; `play` and `serve` join the same way.
namespace CLI {
class App;
}

namespace orn {

// Adds `pack`; after parsing, the returned flag is whether it was chosen, and RunPack runs it.
void AddPackCommand(CLI::App& app);
int RunPackIfChosen();
// Adds `serve`; RunServeIfChosen serves until interrupted (-1 when not chosen).
void AddServeCommand(CLI::App& app);
int RunServeIfChosen();
// Adds `play`; RunPlayIfChosen runs the game in a device folder (-1 when not chosen).
void AddPlayCommand(CLI::App& app);
int RunPlayIfChosen();
// Adds `api`; RunApiIfChosen writes (or with --check compares) the Lua API reference.
void AddApiCommand(CLI::App& app);
int RunApiIfChosen();
// Adds `new`; RunNewIfChosen writes a new game's content tree (-1 when not chosen).
void AddNewCommand(CLI::App& app);
int RunNewIfChosen();

}  // namespace orn
