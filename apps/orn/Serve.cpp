#include "apps/orn/Serve.h"

#include <fcntl.h>
#include <httplib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "apps/httpfaults/HttpFaults.h"

namespace orn {

namespace fs = std::filesystem;

FaultKind ParseFaultKind(const std::string& text) {
    if (text == "404") return FaultKind::NotFound;
    if (text == "500") return FaultKind::ServerError;
    if (text == "reset") return FaultKind::Reset;
    if (text == "stall") return FaultKind::Stall;
    if (text == "truncate") return FaultKind::Truncate;
    if (text == "corrupt") return FaultKind::Corrupt;
    throw std::invalid_argument("unknown fault kind \"" + text +
                                "\" (404, 500, reset, stall, truncate, corrupt)");
}

const char* FaultKindName(FaultKind kind) {
    switch (kind) {
        case FaultKind::NotFound:
            return "404";
        case FaultKind::ServerError:
            return "500";
        case FaultKind::Reset:
            return "reset";
        case FaultKind::Stall:
            return "stall";
        case FaultKind::Truncate:
            return "truncate";
        case FaultKind::Corrupt:
            return "corrupt";
    }
    return "?";
}

std::string FormatRequestLine(const ServedRequest& r) {
    std::ostringstream line;
    line << "serve #" << r.sequence << " " << r.method << " " << r.path << " " << r.status << " " << r.size
         << " " << r.fault << " " << r.elapsed.count() << "ms";
    return line.str();
}

namespace {

// The request path must name a plain relative path: no NUL, no control character (a name cut
// short at a NUL would serve another file than the one asked for).
bool IsControl(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
// Both forms are looked at: the decoder of the HTTP library leaves some escapes as they are.
bool HasControlCharacter(const std::string& decodedPath, const std::string& target) {
    if (std::any_of(decodedPath.begin(), decodedPath.end(),
                    [](char c) { return IsControl(static_cast<unsigned char>(c)); }))
        return true;
    const std::string_view raw = std::string_view(target).substr(0, target.find('?'));
    for (std::size_t i = 0; i + 2 < raw.size(); ++i) {
        if (raw[i] != '%') continue;
        const int high = HexValue(raw[i + 1]), low = HexValue(raw[i + 2]);
        if (high >= 0 && low >= 0 && IsControl(static_cast<unsigned char>(high * 16 + low))) return true;
    }
    return std::any_of(raw.begin(), raw.end(),
                       [](char c) { return IsControl(static_cast<unsigned char>(c)); });
}

// Whether `inner` (canonical) is `root` (canonical) or below it, compared by whole components.
bool IsInside(const fs::path& root, const fs::path& inner) {
    auto r = root.begin(), i = inner.begin();
    for (; r != root.end(); ++r, ++i) {
        if (i == inner.end() || *r != *i) return false;
    }
    return true;
}

std::string Lower(std::string s) {
    for (char& c : s) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return s;
}

// A file opened for one reply; read in pieces so that large files never sit in memory whole.
struct OpenFile {
    int fd = -1;
    std::uint64_t size = 0;
    ~OpenFile() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

struct DevServer::Impl {
    std::atomic<std::uint64_t> fileBytesSent{0};
    ServeOptions options;
    httplib::Server server;
    std::thread thread;
    int port = 0;
    mutable std::mutex mutex;
    faults::StopSignal stop;
    std::mt19937_64 random;
    std::uint64_t sequence = 0;
    std::vector<ServedRequest> log;
    std::function<void(const ServedRequest&)> handler;

    explicit Impl(ServeOptions o) : options(std::move(o)), random(options.seed) {}

    fs::path root;  // the folder, canonical
    // The header deadline. httplib's read timeout bounds each wait for bytes, not the whole head:
    // a client trickling one byte at a time would hold its thread for ever. A watcher looks at
    // this server's connections four times a second and shuts down any whose next request head
    // has not been read by the deadline, counted from when the watcher first saw the connection
    // or from its last activity (a request read, a piece of a body sent).
    std::thread watcher;
    std::map<int, std::chrono::steady_clock::time_point> lastActivity;  // peer port -> time

    void MarkServed(int peerPort) {
        std::lock_guard lock(mutex);
        lastActivity[peerPort] = std::chrono::steady_clock::now();
    }

    void WatchHeaders() {
        using Time = std::chrono::steady_clock::time_point;
        std::map<std::pair<int, int>, Time> seen;  // (descriptor, peer port) -> first seen
        while (stop.Pause(std::chrono::milliseconds(250))) {
            const auto now = std::chrono::steady_clock::now();
            std::map<std::pair<int, int>, Time> still;
            for (const faults::Connection& c : faults::ConnectionsOn(port)) {
                const std::pair<int, int> connection{c.fd, c.peerPort};
                const auto first = seen.find(connection);
                Time active = first == seen.end() ? now : first->second;
                still[connection] = active;
                {
                    std::lock_guard lock(mutex);
                    if (auto it = lastActivity.find(connection.second); it != lastActivity.end())
                        active = std::max(active, it->second);
                }
                if (now - active > options.headerDeadline) {
                    ::shutdown(connection.first, SHUT_RDWR);  // httplib's read fails and closes it
                    still[connection] = now;
                }
            }
            seen = std::move(still);
        }
    }

    // Before routing: a path with a line break would not even match the route.
    bool RefuseControlCharacters(const httplib::Request& request, httplib::Response& response) {
        if (!HasControlCharacter(request.path, request.target)) return false;
        MarkServed(request.remote_port);
        response.status = 400;
        response.set_content("Bad Request: control character in the path", "text/plain");
        Record(ServedRequest{0, request.method, request.path, 400, 0, "-", {}},
               std::chrono::steady_clock::now());
        return true;
    }

    std::optional<FaultKind> DrawFault() {
        if (options.failRate <= 0.0) return std::nullopt;
        std::lock_guard lock(mutex);
        std::uniform_real_distribution<double> chance(0.0, 1.0);
        if (chance(random) >= options.failRate) return std::nullopt;
        static const std::vector<FaultKind> all{FaultKind::NotFound, FaultKind::ServerError,
                                                FaultKind::Reset,    FaultKind::Stall,
                                                FaultKind::Truncate, FaultKind::Corrupt};
        const auto& kinds = options.failKinds.empty() ? all : options.failKinds;
        std::uniform_int_distribution<std::size_t> pick(0, kinds.size() - 1);
        return kinds[pick(random)];
    }

    void Record(ServedRequest request, std::chrono::steady_clock::time_point start) {
        request.elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        std::function<void(const ServedRequest&)> call;
        {
            std::lock_guard lock(mutex);
            request.sequence = ++sequence;
            log.push_back(request);
            call = handler;
        }
        if (call) call(request);
    }

    std::string BaseUrl() const { return "http://" + options.host + ":" + std::to_string(port) + "/"; }

    // The reply of the version endpoint for `platform`: the record, or nothing.
    std::optional<std::string> VersionReply(const std::string& platform) {
        const fs::path file = options.versions.value_or(options.folder / "Version.json");
        std::ifstream in(file, std::ios::binary);
        if (!in) throw std::runtime_error("no version records: " + file.string());
        const nlohmann::json records = nlohmann::json::parse(in);
        const auto matches = [&](const nlohmann::json& record) {
            return record.is_object() && record.contains("Platform") && record["Platform"].is_string() &&
                   Lower(record["Platform"].get<std::string>()) == Lower(platform);
        };
        nlohmann::json chosen;
        if (records.is_array()) {
            for (const auto& record : records) {
                if (matches(record)) {
                    chosen = record;
                    break;
                }
            }
        } else if (matches(records)) {
            chosen = records;
        }
        if (chosen.is_null()) return std::nullopt;
        if (!chosen.contains("ResURL") || chosen["ResURL"].is_null() ||
            (chosen["ResURL"].is_string() && chosen["ResURL"].get<std::string>().empty())) {
            chosen["ResURL"] = BaseUrl();
        }
        return chosen.dump();
    }

    void HandleVersion(const httplib::Request& request, httplib::Response& response,
                       const std::string& platform, std::chrono::steady_clock::time_point start) {
        ServedRequest served{0, request.method, request.path, 200, 0, "-", {}};
        try {
            if (const std::optional<std::string> body = VersionReply(platform)) {
                served.size = body->size();
                response.set_content(*body, "application/json");
            } else {
                served.status = response.status = 404;
                response.set_content("no version record for platform \"" + platform + "\"", "text/plain");
            }
        } catch (const std::exception& e) {
            response.status = 500;
            response.set_content(e.what(), "text/plain");
            served.status = 500;
        }
        response.set_header("Cache-Control", "no-store");
        Record(served, start);
    }

    void HandleFile(const httplib::Request& request, httplib::Response& response,
                    std::chrono::steady_clock::time_point start) {
        ServedRequest served{0, request.method, request.path, 200, 0, "-", {}};
        const fs::path relative = fs::path(request.path).relative_path();
        bool refused = relative.empty();
        for (const auto& part : relative) refused = refused || part == ".." || part == ".";
        auto file = std::make_shared<OpenFile>();
        std::error_code error;
        // Symbolic links are followed, but what they lead to must still be inside the folder.
        const fs::path resolved = refused ? fs::path() : fs::canonical(options.folder / relative, error);
        if (!refused && !error && IsInside(root, resolved) && fs::is_regular_file(resolved, error)) {
            file->fd = ::open(resolved.c_str(), O_RDONLY | O_CLOEXEC);
            file->size = fs::file_size(resolved, error);
        }
        if (file->fd < 0) {
            response.status = 404;
            response.set_content("Not Found", "text/plain");
            served.status = 404;
            Record(served, start);
            return;
        }
        served.size = file->size;

        const std::optional<FaultKind> fault = DrawFault();
        if (fault) served.fault = FaultKindName(*fault);
        if (fault == FaultKind::NotFound || fault == FaultKind::ServerError) {
            served.status = fault == FaultKind::NotFound ? 404 : 500;
            response.status = served.status;
            response.set_content("fault", "text/plain");
            Record(served, start);
            return;
        }
        if (fault == FaultKind::Reset) {
            served.status = 0;
            if (!faults::ResetConnection(request)) response.status = 500;
            Record(served, start);
            return;
        }

        // Resumed downloads ask for the rest of a file: the faults below then apply to that part.
        const faults::BodyPart part = faults::AnswerRange(request, response, file->size);
        served.status = response.status;
        if (!part.send) {
            Record(served, start);
            return;
        }
        // Truncation stops half way, corruption inverts the byte in the middle, a stall pauses once
        // half way and then goes on.
        const std::uint64_t size = part.length;
        served.size = size;
        faults::BodyFault body;
        if (fault == FaultKind::Truncate) body.truncateAfter = size / 2;
        if (fault == FaultKind::Corrupt && size > 0) body.corruptAt = size / 2;
        if (fault == FaultKind::Stall) {
            body.stallAt = size / 2;
            body.stallFor = options.stall;
        }
        body.throttle = options.throttle;
        faults::ServeBody(
            response, size, "application/octet-stream",
            [this, file, first = part.first, peer = request.remote_port](std::uint64_t offset, char* into,
                                                                         std::size_t length) -> std::size_t {
                MarkServed(peer);  // a body on its way is activity: the header deadline waits
                const ssize_t got = ::pread(file->fd, into, length, static_cast<off_t>(first + offset));
                return got > 0 ? static_cast<std::size_t>(got) : 0;
            },
            body, stop, &fileBytesSent);
        Record(served, start);
    }

    void Handle(const httplib::Request& request, httplib::Response& response) {
        const auto start = std::chrono::steady_clock::now();
        MarkServed(request.remote_port);
        if (options.delay.count() > 0 && !stop.Pause(options.delay)) {
            response.status = 503;
            return;
        }
        const std::string& path = request.path;
        if (path == "/Version") {
            HandleVersion(request, response, request.get_param_value("pf"), start);
            return;
        }
        if (path.starts_with("/Version_") && path.ends_with(".txt")) {
            HandleVersion(request, response, path.substr(9, path.size() - 9 - 4), start);
            return;
        }
        HandleFile(request, response, start);
    }
};

DevServer::DevServer(ServeOptions options) : impl(std::make_unique<Impl>(std::move(options))) {
    std::error_code error;
    if (!fs::is_directory(impl->options.folder, error))
        throw std::runtime_error("not a folder: " + impl->options.folder.string());
    auto& server = impl->server;
    server.set_keep_alive_max_count(100);
    // Stop waits for idle keep-alive connections; a short idle time keeps stopping quick.
    server.set_keep_alive_timeout(1);
    // Heads and bodies go out as separate writes; without this, delayed acknowledgements add
    // tens of milliseconds to every small reply.
    server.set_tcp_nodelay(true);
    server.set_payload_max_length(1024 * 1024);
    // Every wait for bytes is bounded, and enough threads serve that slow clients leave room for
    // the rest; the header deadline (WatchHeaders) bounds a whole request head.
    server.set_read_timeout(5, 0);
    server.set_write_timeout(5, 0);
    server.new_task_queue = [] { return new httplib::ThreadPool(64); };
    impl->root = fs::canonical(impl->options.folder, error);
    server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        return impl->RefuseControlCharacters(request, response) ? httplib::Server::HandlerResponse::Handled
                                                                : httplib::Server::HandlerResponse::Unhandled;
    });
    server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        impl->Handle(request, response);
    });
    // A port beyond 16 bits would be cut to another one by the socket call, silently.
    if (impl->options.port < 0 || impl->options.port > 65535)
        throw std::runtime_error("the port must be 0 to 65535 (0 picks a free one), not " +
                                 std::to_string(impl->options.port));
    impl->port = faults::BindWithSystemBacklog(server, impl->options.host, impl->options.port);
    if (impl->port <= 0)
        throw std::runtime_error("cannot listen on " + impl->options.host + ":" +
                                 std::to_string(impl->options.port));
}

DevServer::~DevServer() {
    Stop();
}

int DevServer::Port() const {
    return impl->port;
}

std::string DevServer::BaseUrl() const {
    return impl->BaseUrl();
}

void DevServer::OnRequest(std::function<void(const ServedRequest&)> handler) {
    std::lock_guard lock(impl->mutex);
    impl->handler = std::move(handler);
}

std::uint64_t DevServer::FileBytesSent() const {
    return impl->fileBytesSent.load();
}

std::vector<ServedRequest> DevServer::Requests() const {
    std::lock_guard lock(impl->mutex);
    return impl->log;
}

void DevServer::Start() {
    if (!impl->watcher.joinable()) impl->watcher = std::thread([this] { impl->WatchHeaders(); });
    impl->thread = std::thread([this] { impl->server.listen_after_bind(); });
    while (!impl->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void DevServer::Run() {
    if (!impl->watcher.joinable()) impl->watcher = std::thread([this] { impl->WatchHeaders(); });
    impl->server.listen_after_bind();
}

void DevServer::Stop() {
    impl->stop.Stop();
    impl->server.stop();
    if (impl->thread.joinable()) impl->thread.join();
    if (impl->watcher.joinable()) impl->watcher.join();
}

}  // namespace orn
