#pragma once
// The subcommands of orn. Each adds itself to the application; `play` and `serve` join the same way.
namespace CLI {
class App;
}

namespace orn {

// Adds `pack`; after parsing, the returned flag is whether it was chosen, and RunPack runs it.
void AddPackCommand(CLI::App& app);
int RunPackIfChosen();

}  // namespace orn
