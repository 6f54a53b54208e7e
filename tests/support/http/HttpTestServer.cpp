#include "tests/support/http/HttpTestServer.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <stdexcept>

#include "apps/httpfaults/HttpFaults.h"
#include "shell/update/codec/Ed25519.h"
#include "shell/update/codec/ManifestSignature.h"

namespace engine::test {

namespace {

// `path` is a decoded request path or "*" for all requests. `firstRequest` counts from 1, and a
// negative `count` keeps the rule in force without end.
struct FaultRule {
    std::string path;
    HttpFault fault;
    int firstRequest;
    int count;
};

struct Decision {
    std::optional<HttpFault> fault;
};

std::string SignatureText(const Orn::Ed25519Signer& signer, const std::string& manifest) {
    return Orn::ManifestSignatureText(
        signer.Sign({reinterpret_cast<const std::uint8_t*>(manifest.data()), manifest.size()}));
}

}  // namespace

std::string DevelopmentManifestSignature(const std::string& manifest) {
    // The key file is read on the first call only and the signer is then shared by later calls.
    static const Orn::Ed25519Signer key = Orn::Ed25519Signer::FromPemFile(ORN_DEVELOPMENT_KEY_FILE);
    return SignatureText(key, manifest);
}

std::string ForeignManifestSignature(const std::string& manifest) {
    // A new key for each call, so the signature is well formed but does not match the development
    // key.
    return SignatureText(Orn::Ed25519Signer::Generate(), manifest);
}

// `mutex` guards the settings, the rules, the log and the counters. `stop` and `server` are used
// without it.
struct HttpTestServer::Impl {
    mutable std::mutex mutex;
    orn::faults::StopSignal stop;
    std::optional<std::filesystem::path> root;
    std::map<std::string, std::pair<std::string, std::string>, std::less<>> bodies;  // path -> body, type
    std::vector<FaultRule> rules;
    std::vector<RecordedRequest> requests;
    std::map<std::string, int, std::less<>> seen;  // decoded path -> requests so far
    int seenTotal = 0;
    bool signManifests = true;
    std::unique_ptr<httplib::Server> server;

    // Records the request and picks the fault for it.
    Decision Admit(const std::string& method, const std::string& target, const std::string& range) {
        RecordedRequest record;
        record.method = method;
        record.target = target;
        record.range = range;
        const auto question = target.find('?');
        // For "/a%20b?x=1" the path is "/a b" and the query "x=1". Rules and counters use the
        // decoded form.
        record.path = httplib::detail::decode_url(target.substr(0, question), false);
        if (question != std::string::npos) record.query = target.substr(question + 1);

        std::lock_guard lock(mutex);
        // Counting and choosing the rule happen under one lock, so parallel requests each get a
        // number of their own.
        const int number = ++seen[record.path];
        const int total = ++seenTotal;
        requests.push_back(record);
        // The first rule that fits wins, so the order in which they were added matters.
        for (const auto& rule : rules) {
            const bool any = rule.path == "*";
            if (!any && rule.path != record.path) continue;
            // A "*" rule counts requests over all paths, other rules only those for their own
            // path. With firstRequest 2 and count 1, request 1 is too early, request 2 is hit and
            // request 3 is past the end.
            const int n = any ? total : number;
            if (n < rule.firstRequest) continue;
            if (rule.count >= 0 && n >= rule.firstRequest + rule.count) continue;
            return Decision{rule.fault};
        }
        return Decision{};
    }

    // Looks for a set body first, then a signature made on the spot, then a file below the root.
    // An empty result becomes a 404 in Handle.
    std::optional<std::pair<std::string, std::string>> Content(const std::string& path) {
        std::unique_lock lock(mutex);
        if (auto found = bodies.find(path); found != bodies.end()) return found->second;
        if (signManifests && path.ends_with("ABFiles.txt" + std::string(Orn::kManifestSignatureSuffix))) {
            // The nested call takes the same mutex, which is not recursive, so holding it here
            // would deadlock.
            lock.unlock();
            // Signing the manifest as it would be served now keeps the signature right after a
            // test changes the body.
            const auto manifest = Content(path.substr(0, path.size() - Orn::kManifestSignatureSuffix.size()));
            if (!manifest) return std::nullopt;
            return std::pair{DevelopmentManifestSignature(manifest->first), std::string("text/plain")};
        }
        if (!root) return std::nullopt;
        // Drops the leading slash; joined as an absolute path it would replace the root.
        const std::filesystem::path relative = std::filesystem::path(path).relative_path();
        for (const auto& part : relative)
            if (part == "..") return std::nullopt;
        const std::filesystem::path file = *root / relative;
        // The full path is a local copy by now, so reading the file need not hold up other
        // requests.
        lock.unlock();
        std::error_code error;
        if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
        std::ifstream in(file, std::ios::binary);
        std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return std::pair{std::move(body), std::string("application/octet-stream")};
    }

    // The order of the checks decides which fault shows: a reset comes before a delay, a delay
    // before a status, and a status before the content is looked up. A path without content can
    // thus still answer with a status fault.
    void Handle(const httplib::Request& request, httplib::Response& response) {
        const HttpFault fault = Admit(request.method, request.target, request.get_header_value("Range"))
                                    .fault.value_or(HttpFault{});
        if (fault.reset) {
            if (!orn::faults::ResetConnection(request)) response.status = 500;
            return;
        }
        if (fault.delay.count() > 0 && !stop.Pause(fault.delay)) {
            response.status = 503;
            return;
        }
        if (fault.status != 0) {
            response.status = fault.status;
            if (!fault.location.empty()) response.set_header("Location", fault.location);
            response.set_content("fault " + std::to_string(fault.status), "text/plain");
            return;
        }
        auto content = Content(request.path);
        if (!content) {
            response.status = 404;
            response.set_content("Not Found", "text/plain");
            return;
        }
        // Only the content type is used here, but the path must still have content, or the 404
        // above comes first.
        if (fault.endless) {
            response.status = 200;
            orn::faults::ServeEndless(response, content->second, stop);
            return;
        }
        // The range is applied before the body faults, so their offsets count within the part that
        // is sent.
        const orn::faults::BodyPart part =
            orn::faults::AnswerRange(request, response, content->first.size(), fault.range);
        if (!part.send) return;
        orn::faults::BodyFault body;
        body.truncateAfter = fault.truncateAfter;
        body.corruptAt = fault.corruptAt;
        body.chunkSize = fault.chunkSize;
        body.chunkDelay = fault.chunkDelay;
        if (fault.stallAfter) {
            body.stallAt = *fault.stallAfter;
            body.silentAfterStall = true;
        }
        if (!body.Any()) {
            response.set_content(content->first.substr(part.first, part.length), content->second);
            return;
        }
        // The callback shares ownership of the bytes, so they stay valid for as long as it is
        // kept, even after this function returns.
        auto bytes = std::make_shared<std::string>(content->first.substr(part.first, part.length));
        orn::faults::ServeBody(
            response, bytes->size(), content->second,
            [bytes](std::uint64_t offset, char* into, std::size_t length) {
                // The last piece may be shorter than asked: at offset 8 of 10 bytes, a request for
                // 4 gets 2.
                const std::size_t n = std::min<std::size_t>(length, bytes->size() - offset);
                std::memcpy(into, bytes->data() + offset, n);
                return n;
            },
            body, stop);
    }
};

namespace {

// Owns both OpenSSL objects. The free functions accept null, so a half-filled certificate is
// cleaned up as well.
struct Certificate {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    ~Certificate() {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
};

void MakeSelfSigned(Certificate& out) {
    out.key = EVP_EC_gen("P-256");
    out.cert = X509_new();
    if (out.key == nullptr || out.cert == nullptr) throw std::runtime_error("cannot make a test certificate");
    // The stored value 2 means X.509 version 3, which is needed for the extension below.
    X509_set_version(out.cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(out.cert), 1);
    // Valid from an hour ago, which allows for small clock differences, until 24 hours from now.
    X509_gmtime_adj(X509_getm_notBefore(out.cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(out.cert), 24 * 3600);
    X509_set_pubkey(out.cert, out.key);
    X509_NAME* name = X509_get_subject_name(out.cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                               -1, -1, 0);
    // Issuer and subject are the same name, which makes the certificate self-signed.
    X509_set_issuer_name(out.cert, name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, out.cert, out.cert, nullptr, nullptr, 0);
    // Clients that connect by address compare it with this extension. Adding it stores a copy, so
    // the original is freed here.
    if (X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1")) {
        X509_add_ext(out.cert, san, -1);
        X509_EXTENSION_free(san);
    }
    // Signing comes last because the signature covers the fields set above.
    if (X509_sign(out.cert, out.key, EVP_sha256()) == 0)
        throw std::runtime_error("cannot sign a test certificate");
}

}  // namespace

HttpTestServer::HttpTestServer(HttpTestServerOptions options)
    : impl(std::make_unique<Impl>()), tls(options.tls) {
    if (tls) {
        Certificate certificate;
        MakeSelfSigned(certificate);
        // The server takes its own references to the certificate and key.
        impl->server = std::make_unique<httplib::SSLServer>(certificate.cert, certificate.key);
    } else {
        impl->server = std::make_unique<httplib::Server>();
    }
    httplib::Server& server = *impl->server;
    if (!server.is_valid()) throw std::runtime_error("test HTTP server cannot start");
    // Each connection serves one request, so a client has to connect again for the next.
    server.set_keep_alive_max_count(1);
    // One pattern catches every path; httplib sends HEAD requests to Get handlers too.
    server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        impl->Handle(request, response);
    });
    // Port 0 lets the system pick a free port, so parallel tests do not collide. The result is the
    // port to use in URLs.
    port = orn::faults::BindWithSystemBacklog(server, "127.0.0.1", 0);
    if (port <= 0) throw std::runtime_error("test HTTP server cannot bind 127.0.0.1");
    // The thread uses the server owned by `impl`, so it must be joined before `impl` goes.
    thread = std::thread([&server] { server.listen_after_bind(); });
    // stop() only takes effect on a running accept loop; a server stopped before it ran would
    // never return from listen_after_bind.
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

HttpTestServer::~HttpTestServer() {
    Stop();
}

// The signal comes first, so that handlers waiting in a delay or a stall can end before the join.
// The joinable check lets the destructor call this again after a test has already stopped the
// server.
void HttpTestServer::Stop() {
    impl->stop.Stop();
    impl->server->stop();
    if (thread.joinable()) thread.join();
}

std::string HttpTestServer::BaseUrl() const {
    return std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port) + "/";
}

// "a.txt" and "/a.txt" give the same address, since the base already ends with a slash.
std::string HttpTestServer::Url(std::string_view path) const {
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);
    return BaseUrl() + std::string(path);
}

void HttpTestServer::SignManifests(bool on) {
    std::lock_guard lock(impl->mutex);
    impl->signManifests = on;
}

void HttpTestServer::ServeDirectory(std::filesystem::path root) {
    std::lock_guard lock(impl->mutex);
    impl->root = std::move(root);
}

// The path is compared with the request's decoded path and so must start with "/". A body set here
// hides a file of the same path.
void HttpTestServer::SetBody(std::string path, std::string body, std::string contentType) {
    std::lock_guard lock(impl->mutex);
    impl->bodies[std::move(path)] = {std::move(body), std::move(contentType)};
}

void HttpTestServer::AddFault(std::string path, HttpFault fault, int firstRequest, int count) {
    std::lock_guard lock(impl->mutex);
    impl->rules.push_back({std::move(path), std::move(fault), firstRequest, count});
}

void HttpTestServer::ClearFaults() {
    std::lock_guard lock(impl->mutex);
    impl->rules.clear();
}

// Returns a copy, so the caller can read it while further requests arrive.
std::vector<RecordedRequest> HttpTestServer::Requests() const {
    std::lock_guard lock(impl->mutex);
    return impl->requests;
}

// Counts by decoded path, with its leading slash and without the query.
std::size_t HttpTestServer::RequestCount(std::string_view path) const {
    std::lock_guard lock(impl->mutex);
    return static_cast<std::size_t>(std::count_if(impl->requests.begin(), impl->requests.end(),
                                                  [&](const RecordedRequest& r) { return r.path == path; }));
}

// The counters restart with the log, so rules still in place count their firstRequest from 1
// again.
void HttpTestServer::ClearRequests() {
    std::lock_guard lock(impl->mutex);
    impl->requests.clear();
    impl->seen.clear();
    impl->seenTotal = 0;
}

}  // namespace engine::test
