/*
 * Declares the options of `orn serve` and runs the server in the foreground until SIGINT or
 * SIGTERM. Parsing fills one shared state object, so AddServeCommand must come before the parse
 * and RunServeIfChosen after it. The latter converts the values kept as text or plain
 * milliseconds, starts the server on background threads and polls a flag that the signal handler
 * sets.
 */
#include <CLI/CLI.hpp>

#include <atomic>
#include <csignal>
#include <iostream>
#include <sstream>
#include <thread>

#include "apps/orn/Commands.h"
#include "apps/orn/Serve.h"

namespace orn {
namespace {

struct ServeCommand {
    CLI::App* command = nullptr;
    ServeOptions options;
    std::string versions;
    std::string failKinds;
    int delayMs = 0;
    int stallMs = 3000;
};

// CLI11 keeps references to these fields and writes them during the parse, after AddServeCommand
// has returned, so the object must outlive that call.
ServeCommand& State() {
    static ServeCommand state;
    return state;
}

std::atomic<bool> stopRequested{false};

// Only sets the flag: Stop joins threads, which a signal handler must not do.
extern "C" void OnStopSignal(int) {
    stopRequested = true;
}

}  // namespace

void AddServeCommand(CLI::App& app) {
    ServeCommand& s = State();
    s.command =
        app.add_subcommand("serve", "Serve a packed server folder and its version records for development");
    s.command->add_option("folder", s.options.folder, "The server folder (orn pack --server)")
        ->required()
        ->check(CLI::ExistingDirectory);
    s.command->add_option("--versions", s.versions,
                          "Version records (JSON: one record or an array); default <folder>/Version.json");
    s.command->add_option("--host", s.options.host, "Address to listen on")->capture_default_str();
    s.command->add_option("--port", s.options.port, "Port; 0 picks a free one (printed)")
        ->capture_default_str()
        ->check(CLI::Range(0, 65535));
    s.command->add_option("--fail-rate", s.options.failRate, "Share of file requests that fail (0..1)")
        ->check(CLI::Range(0.0, 1.0));
    s.command->add_option("--fail-kinds", s.failKinds,
                          "Comma-separated: 404,500,reset,stall,truncate,corrupt (default all)");
    s.command->add_option("--delay-ms", s.delayMs, "Delay before every reply")->check(CLI::NonNegativeNumber);
    s.command->add_option("--stall-ms", s.stallMs, "Pause of a stalled body")
        ->capture_default_str()
        ->check(CLI::NonNegativeNumber);
    s.command->add_option("--throttle", s.options.throttle, "Bytes per second of each body (0: unlimited)")
        ->check(CLI::NonNegativeNumber);
    s.command->add_option("--seed", s.options.seed, "Seed of the fault generator")->capture_default_str();
}

// Answers -1 when another command was chosen, so that main tries the next one; exceptions pass
// through to main.
int RunServeIfChosen() {
    ServeCommand& s = State();
    if (!s.command || !s.command->parsed()) return -1;
    if (!s.versions.empty()) s.options.versions = s.versions;
    std::stringstream kinds(s.failKinds);
    // Empty pieces are skipped but blanks are kept: "404,,reset" gives two kinds, while "404,
    // reset" throws on " reset".
    for (std::string kind; std::getline(kinds, kind, ',');) {
        if (!kind.empty()) s.options.failKinds.push_back(ParseFaultKind(kind));
    }
    s.options.delay = std::chrono::milliseconds(s.delayMs);
    s.options.stall = std::chrono::milliseconds(s.stallMs);

    DevServer server(s.options);
    // Set before Start, so that the first request is logged too.
    server.OnRequest(
        [](const ServedRequest& request) { std::cerr << FormatRequestLine(request) << std::endl; });
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
    server.Start();
    // The port is already bound here, so --port 0 prints the real one.
    std::cout << "serving " << s.options.folder.string() << " at " << server.BaseUrl() << std::endl;
    while (!stopRequested) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    server.Stop();
    return 0;
}

}  // namespace orn
