// orn: the command-line program of Orn.
#include <CLI/CLI.hpp>

#include <iostream>

#include "apps/orn/Commands.h"

int main(int argc, char** argv) {
    CLI::App app{"orn: build, serve and play Orn content"};
    app.require_subcommand(1);
    orn::AddPackCommand(app);
    orn::AddServeCommand(app);
    orn::AddPlayCommand(app);
    orn::AddApiCommand(app);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    }
    try {
        if (const int rc = orn::RunPackIfChosen(); rc >= 0) return rc;
        if (const int rc = orn::RunServeIfChosen(); rc >= 0) return rc;
        if (const int rc = orn::RunPlayIfChosen(); rc >= 0) return rc;
        if (const int rc = orn::RunApiIfChosen(); rc >= 0) return rc;
    } catch (const std::exception& e) {
        std::cerr << "orn: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
