#pragma once
// An HTTP server on 127.0.0.1 (ephemeral port) for tests, running on its own threads inside the
// test process. It serves registered bodies and the files of a folder, records every request it
// receives, and injects faults: status codes, failing the Nth request, connection resets, delays
// and stalls (before the head or in the middle of a body), endless, throttled, truncated and
// corrupted bodies, and wrong answers to range requests (which it otherwise serves).
//
// Threading: configure it from the test thread; the configuration calls lock, so they may also be
// made while requests are in flight. Stop() (or destruction) ends stalls and joins the threads.
// Each connection carries one request (keep-alive is off), so a reset hits exactly one request.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "apps/httpfaults/HttpFaults.h"

namespace engine::test {

struct RecordedRequest {
    std::string method;
    std::string target;  // as sent: percent-encoded path and query
    std::string path;    // decoded path
    std::string query;   // raw query, without '?'
    std::string range;   // the Range header, if any
};

// What to do to a matching request. Body faults apply to the content that would be served.
struct HttpFault {
    int status = 0;                           // answer with this status and a short body instead
    std::string location{};                   // with status: the Location header (redirects)
    bool reset = false;                       // drop the connection with a TCP reset, reply nothing
    std::chrono::milliseconds delay{0};       // wait before the reply head; a long one is a stall
    std::size_t chunkSize = 0;                // send the body in pieces of this size ...
    std::chrono::milliseconds chunkDelay{0};  // ... pausing before each piece
    std::optional<std::size_t>
        truncateAfter{};                     // close after this many body bytes; Content-Length stays full
    std::optional<std::size_t> corruptAt{};  // invert the body byte at this offset
    // Send this many body bytes (0: the head alone), then nothing more until the client gives up
    // or the server stops: a link that went silent.
    std::optional<std::size_t> stallAfter{};
    // A body without a length that never ends (chunked), until the client gives up.
    bool endless = false;
    // How a Range request is answered (orn::faults::RangeAnswer): Honour is 206 with the range (416
    // past the end), as a static file server does; the others are a broken or range-less server's.
    using Range = orn::faults::RangeAnswer;
    Range range = Range::Honour;
};

struct HttpTestServerOptions {
    // HTTPS with a freshly made self-signed certificate for 127.0.0.1.
    bool tls = false;
};

// The signature file text of `manifest` as `orn pack` writes it: made with the repository's
// development key, or with a fresh key of no one's (a foreign signer).
std::string DevelopmentManifestSignature(const std::string& manifest);
std::string ForeignManifestSignature(const std::string& manifest);

class HttpTestServer {
public:
    explicit HttpTestServer(HttpTestServerOptions options = {});
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    int Port() const { return port; }
    // "http://127.0.0.1:<port>/" (or https), ending in "/".
    std::string BaseUrl() const;
    // BaseUrl() + path, a leading '/' of path dropped. The path is not encoded.
    std::string Url(std::string_view path) const;

    // Files under root answer GET /<relative path>; ".." parts are refused with 404.
    void ServeDirectory(std::filesystem::path root);
    // A body for one decoded path ("/a/b.txt"); takes precedence over the folder.
    void SetBody(std::string path, std::string body, std::string contentType = "application/octet-stream");
    // A request of ".../ABFiles.txt.sig" that no body or file answers gets the signature of the
    // served ".../ABFiles.txt" made with the repository's development key, as `orn pack` signs a
    // manifest; so tests of the update flow serve manifests as they are. On by default; tests of a
    // missing signature turn it off, tests of a bad one set the signature's body.
    void SignManifests(bool on);

    // Applies fault to requests of the decoded path ("*" for every path) numbered firstRequest ..
    // firstRequest + count - 1 among the requests of that path (1-based; count < 0: all from
    // firstRequest on). Numbering counts every request of the path, faulted or not. The first
    // rule added that matches wins.
    void AddFault(std::string path, HttpFault fault, int firstRequest = 1, int count = -1);
    void FailNth(std::string path, int n, HttpFault fault) {
        AddFault(std::move(path), std::move(fault), n, 1);
    }
    void ClearFaults();

    std::vector<RecordedRequest> Requests() const;
    std::size_t RequestCount(std::string_view path) const;
    // Forgets the recorded requests and restarts the numbering of AddFault.
    void ClearRequests();

    // Ends stalls and pauses at once, stops listening and joins the server thread. Idempotent.
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
    std::thread thread;
    int port = 0;
    bool tls = false;
};

}  // namespace engine::test

// The old spelling of the test namespace, kept only until work written against it has moved over.
namespace testsupport = engine::test;
