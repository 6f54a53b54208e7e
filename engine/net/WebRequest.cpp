#include "engine/net/WebRequest.h"

#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <curl/curl.h>

#include "engine/net/UrlEncoding.h"
#include "engine/net/WebRequestSendOperation.h"
#include "engine/net/detail/WebRequestPump.h"

namespace engine {

namespace {

// CURLOPT_SOCKOPTFUNCTION; `bytes` points at the request's receive buffer size. Capped by the
// system's limit for unprivileged processes; a refusal keeps the default.
int SetReceiveBufferOption(void* bytes, curl_socket_t socket, curlsocktype) {
    const int size = static_cast<int>(std::min<std::size_t>(*static_cast<const std::size_t*>(bytes), 1u << 30));
    ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    return CURL_SOCKOPT_OK;
}

}  // namespace

static_assert(CURL_ERROR_SIZE <= 256, "curlErrorText must hold CURL_ERROR_SIZE bytes");

namespace {

// An announced Content-Length is reserved up front, but not beyond this, so that a lying header
// cannot make us allocate a huge buffer before any byte has arrived.
constexpr std::size_t maxReserve = 64u * 1024u * 1024u;

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    }
    return true;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() &&
           (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

}  // namespace

WebRequest::WebRequest(std::string url) : url(std::move(url)) {}

WebRequest::~WebRequest() {
    Abort();
    if (operation) operation->request = nullptr;
}

std::shared_ptr<WebRequestSendOperation> WebRequest::Send() {
    if (state != State::Idle)
        throw std::logic_error("WebRequest::Send: the request was already sent: " + url);
    WebRequestPump& pump = WebRequestPump::Instance();
    pump.EnsureFrameHook();
    operation = std::make_shared<WebRequestSendOperation>();
    operation->request = this;

    const std::string scheme = UrlScheme(url);
    if (!url.empty() && url.front() == '/') {
        ReadFile(url);
    } else if (scheme == "file") {
        if (auto path = FileUrlToPath(url)) {
            ReadFile(*path);
        } else {
            FinishWithError("Unsupported file URL: " + url);
        }
    } else if (scheme == "http" || scheme == "https") {
        StartTransfer();
    } else {
        FinishWithError("Unsupported URL: " + url);
    }
    return operation;
}

void WebRequest::StartTransfer() {
    CURL* handle = curl_easy_init();
    if (handle == nullptr) {
        FinishWithError("Cannot create a transfer for " + url);
        return;
    }
    easy = handle;
    const std::string wireUrl = PercentEncodeUrl(url);
    curl_easy_setopt(handle, CURLOPT_URL, wireUrl.c_str());
    curl_easy_setopt(handle, CURLOPT_PRIVATE, reinterpret_cast<char*>(this));
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &WebRequest::OnBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &WebRequest::OnHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, curlErrorText.data());
    // Redirects may not lead to file: or other schemes: a server must not make us read local files.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
    // Downloads are verified against manifest digests and sizes; peers must be who they claim.
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    // Timeouts must not raise SIGALRM in a process that has other work than this transfer.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    if (receiveBuffer > 0) {
        curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, static_cast<long>(std::min(receiveBuffer, ReadBufferMax)));
        curl_easy_setopt(handle, CURLOPT_SOCKOPTFUNCTION, &SetReceiveBufferOption);
        curl_easy_setopt(handle, CURLOPT_SOCKOPTDATA, &receiveBuffer);
    }
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(handle, CURLOPT_USERAGENT, "Orn");
    state = State::Running;
    try {
        WebRequestPump::Instance().AddRunning(*this, handle);
    } catch (const std::exception& failure) {
        curl_easy_cleanup(handle);
        easy = nullptr;
        FinishWithError(failure.what());
    }
}

void WebRequest::ReadFile(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        FinishWithError("Cannot read file " + path + ": " + std::strerror(errno));
        return;
    }
    char buffer[64 * 1024];
    std::size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        data.insert(data.end(), buffer, buffer + count);
    const bool failed = std::ferror(file) != 0;
    const int readError = errno;
    std::fclose(file);
    if (failed) {
        data.clear();
        FinishWithError("Cannot read file " + path + ": " + std::strerror(readError));
        return;
    }
    state = State::Finished;
    WebRequestPump::Instance().QueueCompletion(operation);
}

void WebRequest::FinishTransfer(int curlCode) {
    auto* handle = static_cast<CURL*>(easy);
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &responseCode);
    if (curlCode != CURLE_OK) {
        error = curl_easy_strerror(static_cast<CURLcode>(curlCode));
        if (curlErrorText[0] != '\0') error += std::string(": ") + curlErrorText.data();
    } else if (responseCode >= 400) {
        error = "HTTP error " + std::to_string(responseCode);
        if (!reason.empty()) error += " " + reason;
    }
    ReleaseHandle();
    state = State::Finished;
    WebRequestPump::Instance().QueueCompletion(operation);
}

void WebRequest::FinishWithError(std::string text) {
    error = std::move(text);
    state = State::Finished;
    WebRequestPump::Instance().QueueCompletion(operation);
}

void WebRequest::ReleaseHandle() {
    if (easy == nullptr) return;
    auto* handle = static_cast<CURL*>(easy);
    WebRequestPump::Instance().RemoveRunning(*this, handle);
    curl_easy_cleanup(handle);
    easy = nullptr;
}

void WebRequest::Abort() {
    if (state != State::Running) return;
    ReleaseHandle();
    FinishWithError("Request aborted");
}

float WebRequest::GetDownloadProgress() const {
    switch (state) {
        case State::Idle:
            return 0.0f;
        case State::Running:
            if (announcedLength <= 0) return 0.0f;
            return std::min(1.0f, static_cast<float>(static_cast<double>(data.size()) /
                                                     static_cast<double>(announcedLength)));
        case State::Finished:
        case State::Done:
            return 1.0f;
    }
    return 0.0f;
}

std::size_t WebRequest::OnBody(char* bytes, std::size_t size, std::size_t count, void* self) {
    auto& request = *static_cast<WebRequest*>(self);
    const std::size_t total = size * count;
    if (request.data.empty() && request.announcedLength > 0)
        request.data.reserve(std::min(static_cast<std::size_t>(request.announcedLength), maxReserve));
    request.data.insert(request.data.end(), bytes, bytes + total);
    return total;
}

std::size_t WebRequest::OnHeader(char* bytes, std::size_t size, std::size_t count, void* self) {
    auto& request = *static_cast<WebRequest*>(self);
    const std::size_t total = size * count;
    const std::string_view line = Trim(std::string_view(bytes, total));
    if (StartsWithNoCase(line, "HTTP/")) {
        // A new response begins (after a redirect or an interim 1xx): forget the previous one.
        request.announcedLength = -1;
        request.reason.clear();
        const auto codeStart = line.find(' ');
        if (codeStart != std::string_view::npos) {
            const auto reasonStart = line.find(' ', codeStart + 1);
            if (reasonStart != std::string_view::npos)
                request.reason = std::string(Trim(line.substr(reasonStart + 1)));
        }
    } else if (StartsWithNoCase(line, "content-length:")) {
        const std::string value(Trim(line.substr(15)));
        char* end = nullptr;
        const long long parsed = std::strtoll(value.c_str(), &end, 10);
        if (end != value.c_str() && *end == '\0' && parsed >= 0) request.announcedLength = parsed;
    }
    return total;
}

void WebRequest::Poll() {
    WebRequestPump::Instance().Poll();
}

std::size_t WebRequest::PendingCount() {
    return WebRequestPump::Instance().PendingCount();
}

}  // namespace engine
