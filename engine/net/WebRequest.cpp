#include "engine/net/WebRequest.h"

#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

#include <curl/curl.h>

#include "engine/net/UrlEncoding.h"
#include "engine/net/WebRequestSendOperation.h"
#include "engine/net/detail/WebRequestPump.h"

namespace engine {

namespace {

// CURLOPT_SOCKOPTFUNCTION; `bytes` points at the request's receive buffer size. Capped by the
// system's limit for unprivileged processes; a refusal keeps the default.
int SetReceiveBufferOption(void* bytes, curl_socket_t socket, curlsocktype) {
    const int size =
        static_cast<int>(std::min<std::size_t>(*static_cast<const std::size_t*>(bytes), 1u << 30));
    ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    return CURL_SOCKOPT_OK;
}

}  // namespace

static_assert(CURL_ERROR_SIZE <= 256, "curlErrorText must hold CURL_ERROR_SIZE bytes");

namespace {

// An announced Content-Length is reserved up front, but not beyond this, so that a lying header
// cannot make us allocate a huge buffer before any byte has arrived.
constexpr std::size_t maxReserve = 64u * 1024u * 1024u;
// What is kept of the body of an HTTP error status while the content goes to a file: enough for
// a server's explanation, never a whole misdirected download.
constexpr std::uint64_t maxErrorBody = 64u * 1024u;

std::string TooLarge(std::uint64_t limit) {
    return "Reply too large: more than " + std::to_string(limit) + " bytes";
}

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

// The first byte position of a "bytes <first>-<last>/<total>" Content-Range, or -1.
long long ContentRangeStart(std::string_view value) {
    if (!StartsWithNoCase(value, "bytes")) return -1;
    value.remove_prefix(5);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    long long first = 0;
    std::size_t digits = 0;
    while (digits < value.size() && value[digits] >= '0' && value[digits] <= '9') {
        if (first > (std::numeric_limits<long long>::max() - 9) / 10) return -1;
        first = first * 10 + (value[digits] - '0');
        ++digits;
    }
    if (digits == 0 || digits >= value.size() || value[digits] != '-') return -1;
    return first;
}

}  // namespace

WebRequest::WebRequest(std::string url) : url(std::move(url)) {}

WebRequest::~WebRequest() {
    Abort();
    CloseDownloadFile();
    if (operation) operation->request = nullptr;
}

void WebRequest::RefuseWhileRunning(const char* what) const {
    if (state == State::Running)
        throw std::logic_error(std::string("WebRequest::") + what + ": the request is running: " + url);
}

void WebRequest::SetDownloadFile(std::filesystem::path file, std::uint64_t resumeFromByte) {
    RefuseWhileRunning("SetDownloadFile");
    downloadFile = std::move(file);
    resumeFrom = downloadFile.empty() ? 0 : resumeFromByte;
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
            FinishWithError("Unsupported file URL: " + url, Failure::Unsupported);
        }
    } else if (scheme == "http" || scheme == "https") {
        StartTransfer();
    } else {
        FinishWithError("Unsupported URL: " + url, Failure::Unsupported);
    }
    return operation;
}

void WebRequest::StartTransfer() {
    CURL* handle = curl_easy_init();
    if (handle == nullptr) {
        FinishWithError("Cannot create a transfer for " + url, Failure::Transport);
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
        curl_easy_setopt(handle, CURLOPT_BUFFERSIZE,
                         static_cast<long>(std::min(receiveBuffer, ReadBufferMax)));
        curl_easy_setopt(handle, CURLOPT_SOCKOPTFUNCTION, &SetReceiveBufferOption);
        curl_easy_setopt(handle, CURLOPT_SOCKOPTDATA, &receiveBuffer);
    }
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeout.count()));
    std::string range;
    if (!downloadFile.empty() && resumeFrom > 0) {
        range = std::to_string(resumeFrom) + "-";
        curl_easy_setopt(handle, CURLOPT_RANGE, range.c_str());  // copied by curl
    }
    lastActivity = std::chrono::steady_clock::now();
    curl_easy_setopt(handle, CURLOPT_USERAGENT, "Orn");
    state = State::Running;
    Report();
    ShowReport();
    handedOver = true;
    WebRequestPump::Instance().AddRunning(*this, handle);
}

void WebRequest::ReadFile(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        FinishWithError("Cannot read file " + path + ": " + std::strerror(errno), Failure::File);
        return;
    }
    char buffer[64 * 1024];
    std::size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        if (data.size() + count > maxBytes) {
            std::fclose(file);
            data.clear();
            data.shrink_to_fit();
            FinishWithError(TooLarge(maxBytes) + ": " + path, Failure::TooLarge);
            return;
        }
        data.insert(data.end(), buffer, buffer + count);
    }
    bodyBytes = data.size();
    const bool failed = std::ferror(file) != 0;
    const int readError = errno;
    std::fclose(file);
    if (failed) {
        data.clear();
        FinishWithError("Cannot read file " + path + ": " + std::strerror(readError), Failure::File);
        return;
    }
    state = State::Finished;
    WebRequestPump::Instance().QueueCompletion(operation);
}

void WebRequest::SettleTransfer(int curlCode) {
    auto* handle = static_cast<CURL*>(easy);
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &endStatus);
    // A successful reply whose head we never saw end still leaves its file behind.
    if (curlCode == CURLE_OK && failure == Failure::None && !downloadFile.empty() && endStatus >= 200 &&
        endStatus < 300 && !headAccepted) {
        headStatus = endStatus;
        AcceptHead();
    }
    // Closed here, not by the main thread: closing a freshly written file can cost the time of
    // writing it out, which a frame cannot spare.
    if (sink != nullptr) {
        const bool flushed = std::fflush(sink) == 0;
        const int flushError = errno;
        CloseDownloadFile();
        if (!flushed)
            Refuse("Cannot write " + downloadFile.string() + ": " + std::strerror(flushError),
                   Failure::Write);
    }
}

void WebRequest::FinishTransfer(int curlCode) {
    responseCode = endStatus;
    // An error status says more than what its body ran into; a refusal more than curl's code for it.
    if (responseCode >= 400) {
        error = "HTTP error " + std::to_string(responseCode);
        if (!reason.empty()) error += " " + reason;
        failure = Failure::HttpStatus;
    } else if (failure != Failure::None) {
        error = refusal;
    } else if (curlCode != CURLE_OK) {
        error = curl_easy_strerror(static_cast<CURLcode>(curlCode));
        if (curlErrorText[0] != '\0') error += std::string(": ") + curlErrorText.data();
        failure = curlCode == CURLE_OPERATION_TIMEDOUT ? Failure::Timeout : Failure::Transport;
    }
    ReleaseHandle();
    state = State::Finished;
    WebRequestPump::Instance().QueueCompletion(operation);
}

void WebRequest::FinishWithError(std::string text, Failure kind) {
    error = std::move(text);
    failure = kind;
    state = State::Finished;
    WebRequestPump::Instance().QueueCompletion(operation);
}

void WebRequest::CloseDownloadFile() {
    if (sink == nullptr) return;
    std::fclose(sink);
    sink = nullptr;
}

bool WebRequest::Refuse(std::string text, Failure kind) {
    if (failure == Failure::None) {
        refusal = std::move(text);
        failure = kind;
    }
    return false;
}

std::uint64_t WebRequest::BodyLimit() const {
    // While the content goes to a file, an error status's body is only its explanation.
    if (!downloadFile.empty() && !bodyToFile) return std::min(maxBytes, maxErrorBody);
    return maxBytes;
}

std::uint64_t WebRequest::GetContentBytes() const {
    return state == State::Running ? shownContent : ContentSoFar();
}

bool WebRequest::OpenDownloadFile() {
    // Kept bytes are only ever the first appendedAt ones; anything after them is cut.
    std::FILE* file = std::fopen(downloadFile.c_str(), "r+b");
    if (file == nullptr && errno == ENOENT) file = std::fopen(downloadFile.c_str(), "w+b");
    if (file == nullptr)
        return Refuse("Cannot write " + downloadFile.string() + ": " + std::strerror(errno), Failure::Write);
    // Truncated only when there is something to cut: some file systems flush a file that was
    // truncated to nothing as soon as it is closed, which would make every download wait for the disk.
    struct stat status {};
    const bool cut =
        ::fstat(::fileno(file), &status) != 0 || static_cast<std::uint64_t>(status.st_size) != appendedAt;
    if ((cut && ::ftruncate(::fileno(file), static_cast<off_t>(appendedAt)) != 0) ||
        std::fseek(file, static_cast<long>(appendedAt), SEEK_SET) != 0) {
        const int writeError = errno;
        std::fclose(file);
        return Refuse("Cannot write " + downloadFile.string() + ": " + std::strerror(writeError),
                      Failure::Write);
    }
    sink = file;
    return true;
}

bool WebRequest::AcceptHead() {
    headAccepted = true;
    const bool success = headStatus >= 200 && headStatus < 300;
    bodyToFile = success && !downloadFile.empty();
    appendedAt = 0;
    if (bodyToFile && headStatus == 206) {
        const long long start = ContentRangeStart(contentRange);
        if (resumeFrom == 0 || start < 0 || static_cast<std::uint64_t>(start) != resumeFrom) {
            bodyToFile = false;
            return Refuse("Content-Range \"" + contentRange + "\" does not continue at byte " +
                              std::to_string(resumeFrom),
                          Failure::RangeMismatch);
        }
        appendedAt = resumeFrom;
    }
    const std::uint64_t limit = BodyLimit();
    if (announcedLength >= 0 &&
        static_cast<std::uint64_t>(announcedLength) > limit - std::min(limit, appendedAt))
        return Refuse(TooLarge(limit), Failure::TooLarge);
    if (bodyToFile) return OpenDownloadFile();
    return true;
}

bool WebRequest::Stalled(std::chrono::steady_clock::time_point now) {
    if (stallTimeout.count() <= 0) return false;
    if (activity != activitySeen) {
        activitySeen = activity;
        lastActivity = now;
        return false;
    }
    return now - lastActivity >= stallTimeout;
}

void WebRequest::FinishStalled() {
    ReleaseHandle();
    FinishWithError("Timed out: no data received for " + std::to_string(stallTimeout.count()) + " ms",
                    Failure::Timeout);
}

std::uint64_t WebRequest::ContentSoFar() const {
    if (downloadFile.empty()) return bodyBytes;
    if (!headAccepted) return resumeFrom;
    return bodyToFile ? appendedAt + bodyBytes : 0;
}

void WebRequest::Report() {
    // Relaxed: each value stands alone, and the poll that shows them takes no decision on them.
    reportedBody.store(bodyBytes, std::memory_order_relaxed);
    reportedContent.store(ContentSoFar(), std::memory_order_relaxed);
    reportedLength.store(announcedLength, std::memory_order_relaxed);
}

void WebRequest::ShowReport() {
    shownBody = reportedBody.load(std::memory_order_relaxed);
    shownContent = reportedContent.load(std::memory_order_relaxed);
    shownLength = reportedLength.load(std::memory_order_relaxed);
}

void WebRequest::ReleaseHandle() {
    // Taken back from the network thread first: until then it may still be writing to the file.
    if (easy != nullptr) {
        auto* handle = static_cast<CURL*>(easy);
        if (handedOver) WebRequestPump::Instance().RemoveRunning(*this, handle);
        handedOver = false;
        curl_easy_cleanup(handle);
        easy = nullptr;
    }
    CloseDownloadFile();
}

void WebRequest::Abort() {
    if (state != State::Running) return;
    ReleaseHandle();
    FinishWithError("Request aborted", Failure::Aborted);
}

const std::vector<std::uint8_t>& WebRequest::GetData() const {
    static const std::vector<std::uint8_t> none;
    return state == State::Running ? none : data;
}

float WebRequest::GetDownloadProgress() const {
    switch (state) {
        case State::Idle:
            return 0.0f;
        case State::Running:
            if (shownLength <= 0) return 0.0f;
            return std::min(
                1.0f, static_cast<float>(static_cast<double>(shownBody) / static_cast<double>(shownLength)));
        case State::Finished:
        case State::Done:
            return 1.0f;
    }
    return 0.0f;
}

std::size_t WebRequest::OnBody(char* bytes, std::size_t size, std::size_t count, void* self) {
    auto& request = *static_cast<WebRequest*>(self);
    const std::size_t total = size * count;
    request.activity += total;
    // Returning a count other than `total` makes curl end the transfer at once.
    if (!request.headAccepted && !request.AcceptHead()) return 0;
    if (request.bodyToFile) {
        if (request.appendedAt + request.bodyBytes + total > request.maxBytes)
            return request.Refuse(TooLarge(request.maxBytes), Failure::TooLarge), 0;
        if (request.sink == nullptr || std::fwrite(bytes, 1, total, request.sink) != total)
            return request.Refuse(
                       "Cannot write " + request.downloadFile.string() + ": " + std::strerror(errno),
                       Failure::Write),
                   0;
        request.bodyBytes += total;
        request.Report();
        return total;
    }
    const std::uint64_t limit = request.BodyLimit();
    if (request.data.size() + total > limit) return request.Refuse(TooLarge(limit), Failure::TooLarge), 0;
    if (request.data.empty() && request.announcedLength > 0) {
        std::size_t reserve = std::min(static_cast<std::size_t>(request.announcedLength), maxReserve);
        reserve = static_cast<std::size_t>(std::min<std::uint64_t>(reserve, limit));
        request.data.reserve(reserve);
    }
    request.data.insert(request.data.end(), bytes, bytes + total);
    request.bodyBytes += total;
    request.Report();
    return total;
}

std::size_t WebRequest::OnHeader(char* bytes, std::size_t size, std::size_t count, void* self) {
    auto& request = *static_cast<WebRequest*>(self);
    const std::size_t total = size * count;
    request.activity += total;
    const std::string_view line = Trim(std::string_view(bytes, total));
    if (line.empty()) {
        // The end of a head. Interim replies and redirects that curl follows are not the reply.
        const bool interim = request.headStatus < 200;
        const bool followed = request.headStatus >= 300 && request.headStatus < 400 && request.sawLocation;
        if (!interim && !followed && !request.AcceptHead()) return 0;
        request.Report();
        return total;
    }
    if (StartsWithNoCase(line, "HTTP/")) {
        // A new response begins (after a redirect or an interim 1xx): forget the previous one.
        request.announcedLength = -1;
        request.reason.clear();
        request.contentRange.clear();
        request.sawLocation = false;
        request.headAccepted = false;
        request.headStatus = 0;
        const auto codeStart = line.find(' ');
        if (codeStart != std::string_view::npos) {
            request.headStatus = std::strtol(std::string(line.substr(codeStart + 1, 3)).c_str(), nullptr, 10);
            const auto reasonStart = line.find(' ', codeStart + 1);
            if (reasonStart != std::string_view::npos)
                request.reason = std::string(Trim(line.substr(reasonStart + 1)));
        }
    } else if (StartsWithNoCase(line, "content-length:")) {
        const std::string value(Trim(line.substr(15)));
        char* end = nullptr;
        const long long parsed = std::strtoll(value.c_str(), &end, 10);
        if (end != value.c_str() && *end == '\0' && parsed >= 0) request.announcedLength = parsed;
    } else if (StartsWithNoCase(line, "content-range:")) {
        request.contentRange = std::string(Trim(line.substr(14)));
    } else if (StartsWithNoCase(line, "location:")) {
        request.sawLocation = true;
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
