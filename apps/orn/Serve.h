#pragma once
// `orn serve`: a development version and resource server. It serves the files of a packed server
// folder (what `orn pack --server` writes) and the version endpoint of the shell:
//
//   GET /Version?v=..&pf=<platform>&ch=..   the record of that platform
//   GET /Version_<platform>.txt             the same (the shell's simulation mode)
//
// The records come from the JSON file "Version.json" in the folder (or --versions): one record or
// an array of records, chosen by "Platform" (case-insensitive). The reply is that one record, with
// "ResURL" set to this server's own address when the record leaves it absent or empty; 404 when
// no record is for the platform. The file is read at every request, so it may change while serving.
//
// Only files inside the folder are served: a path whose resolved form (symbolic links followed)
// leaves the folder is 404, a path with a NUL or another control character is 400. A client must
// send its request head within the header deadline or its connection is closed, and many threads
// serve at once, so slow clients cannot hold up the others.
//
// Fault injection for crash and soak runs: a share of the file requests (not the version endpoint)
// fails with one of the chosen kinds, drawn from a seeded generator; every request may be delayed
// and bodies throttled. Each request is logged on one line.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orn {

enum class FaultKind { NotFound, ServerError, Reset, Stall, Truncate, Corrupt };

// "404", "500", "reset", "stall", "truncate", "corrupt"; throws std::invalid_argument otherwise.
FaultKind ParseFaultKind(const std::string& text);
const char* FaultKindName(FaultKind kind);

struct ServeOptions {
    std::filesystem::path folder;
    std::optional<std::filesystem::path> versions;  // default: <folder>/Version.json
    std::string host = "127.0.0.1";
    int port = 8080;  // 0: any free port
    double failRate = 0.0;
    std::vector<FaultKind> failKinds;  // empty: all kinds
    std::chrono::milliseconds delay{0};
    std::uint64_t throttle = 0;  // bytes per second of each body; 0: unlimited
    std::chrono::milliseconds stall{3000};
    std::uint64_t seed = 1;
    // From a connection's first byte awaited (or its last reply) to the end of the next request head.
    std::chrono::milliseconds headerDeadline{10000};
};

// One request as the log line shows it.
struct ServedRequest {
    std::uint64_t sequence = 0;
    std::string method;
    std::string path;
    int status = 0;
    std::uint64_t size = 0;  // bytes of the full body (before faults)
    std::string fault;       // "-" when none
    std::chrono::milliseconds elapsed{0};
};
std::string FormatRequestLine(const ServedRequest& request);

class DevServer {
public:
    // Throws std::runtime_error when the folder is missing or the address cannot be bound.
    explicit DevServer(ServeOptions options);
    ~DevServer();
    DevServer(const DevServer&) = delete;
    DevServer& operator=(const DevServer&) = delete;

    int Port() const;
    // "http://<host>:<port>/".
    std::string BaseUrl() const;
    // Called for every request, from the server's threads, after its reply.
    void OnRequest(std::function<void(const ServedRequest&)> handler);
    std::vector<ServedRequest> Requests() const;
    // Body bytes of files handed to the network so far (ranges and cut bodies count what was sent).
    std::uint64_t FileBytesSent() const;

    // Serves on background threads until Stop.
    void Start();
    // Serves on this thread until Stop is called from elsewhere (or a signal handler's flag).
    void Run();
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

}  // namespace orn
