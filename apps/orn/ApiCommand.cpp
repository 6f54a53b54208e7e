// orn api: writes the Lua API reference generated from the shell's registrations.
#include <CLI/CLI.hpp>

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "apps/orn/ApiTopics.h"
#include "apps/orn/Commands.h"
#include "engine/script/ApiReference.h"
#include "engine/script/Domain.h"
#include "shell/app/boot/AppBindings.h"
#include "shell/script/bindings/AppILRRegister.h"

namespace orn {

namespace {

// CLI11 writes the parsed values straight into these fields, so the object must live from
// AddApiCommand until RunApiIfChosen has read them.
struct ApiOptions {
    CLI::App* command = nullptr;
    std::string out = "docs/lua-api.md";
    std::string check;
} options;

}  // namespace

std::string LuaApiReference() {
    // The registrations the boot makes, in a domain of their own: nothing runs, nothing is loaded.
    engine::script::Domain domain;
    AppILRRegister().InitInterpreter(domain);
    OrnApp::BindApplication(domain);
    return engine::script::WriteApiReference(domain.Api(), ApiTopics());
}

void AddApiCommand(CLI::App& app) {
    options.command = app.add_subcommand("api", "Write the Lua API reference generated from the bindings");
    options.command->add_option("--out", options.out, "Markdown file to write")->capture_default_str();
    options.command->add_option("--check", options.check,
                                "Compare with this file instead of writing; fails when they differ");
}

int RunApiIfChosen() {
    // A CLI11 subcommand converts to true once it was parsed. The -1 is distinct from the exit
    // statuses 0 and 1 below.
    if (!options.command || !*options.command) return -1;
    const std::string text = LuaApiReference();
    if (!options.check.empty()) {
        std::ifstream in(options.check, std::ios::binary);
        std::stringstream current;
        current << in.rdbuf();
        // A file that cannot be opened leaves the stream failed and so counts as different. Binary
        // mode makes the comparison byte for byte, line ends included.
        if (!in || current.str() != text) {
            std::cerr << "orn api: " << options.check
                      << " is not what the bindings generate; run `orn api --out " << options.check << "`\n";
            return 1;
        }
        return 0;
    }
    // Writing beside the target and renaming over it means a failed write leaves the old reference
    // whole.
    const std::string temporary = options.out + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        // Buffered text may fail only when it reaches the disk, so the flush has to come before
        // the test.
        out.flush();
        if (!out) throw std::runtime_error("cannot write " + temporary);
    }
    if (std::rename(temporary.c_str(), options.out.c_str()) != 0)
        throw std::runtime_error("cannot replace " + options.out);
    std::cout << "orn api: wrote " << options.out << "\n";
    return 0;
}

}  // namespace orn
