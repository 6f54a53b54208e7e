#pragma once
// A web request: one GET of an http(s) URL, a "file:" URL or a plain absolute path.
//
// Threading: the interface is for the main thread only. The transfers themselves run on a network
// thread of engine/net, so bytes keep arriving (and are written to a download file) however long a
// frame takes; what the main thread sees of them changes only in WebRequest::Poll, which the frame
// loop calls once per frame in its early phase (the hook is registered on the first Send); tests
// may call Poll themselves. Poll takes in the finished transfers and raises their completion
// events, also for file reads and aborts, so a handler never runs inside Send or Abort. A process
// forked from one that has sent a request has no network thread: only the parent may send.
//
// Ownership: the caller owns the request; the send operation is shared. Destroying a request in
// flight aborts it; its operation still completes at the next poll, with GetRequest() == nullptr.
//
// Failures are reported, not thrown: GetError() is empty on success and otherwise describes the
// transport failure ("Couldn't connect to server: ..."), the HTTP error status ("HTTP error 404
// Not Found"; statuses of 400 and above are errors, their bodies are still kept), the unreadable
// file, or the abort. Only misuse (sending twice, changing a running request) throws.
//
// http(s): characters a URL may not contain are percent-encoded before sending; redirects are
// followed (http and https only); TLS peers and host names are always verified.
//
// Bounded by default: every http(s) request has a connect timeout and a stall timeout (no byte
// received for that long ends it with an error), and may be given a cap on its content size,
// which also bounds file reads. A limit reached is an ordinary request error.
//
// Bodies go to memory, or with SetDownloadFile to a file on disk as they arrive, where an earlier
// partial body can be resumed with a range request.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class WebRequestSendOperation;

class WebRequest {
public:
    explicit WebRequest(std::string url);
    ~WebRequest();
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;

    static std::unique_ptr<WebRequest> Get(std::string url) {
        return std::make_unique<WebRequest>(std::move(url));
    }

    const std::string& GetUrl() const { return url; }

    // Limit for the whole transfer of an http(s) request; zero (the default) means none. Read by
    // Send; changing it afterwards has no effect on that send.
    void SetTimeout(std::chrono::milliseconds value) { timeout = value; }
    std::chrono::milliseconds GetTimeout() const { return timeout; }

    // Time allowed to establish the connection (TLS included); zero means none.
    void SetConnectTimeout(std::chrono::milliseconds value) { connectTimeout = value; }
    std::chrono::milliseconds GetConnectTimeout() const { return connectTimeout; }
    // Time allowed without any byte of the reply arriving (head or body), measured on the steady
    // clock by the network thread; zero means none. A server that accepts and then says nothing, or stops
    // in the middle of a body, ends the request with "Timed out: no data received for <n> ms".
    void SetStallTimeout(std::chrono::milliseconds value) {
        RefuseWhileRunning("SetStallTimeout");
        stallTimeout = value;
    }
    std::chrono::milliseconds GetStallTimeout() const { return stallTimeout; }
    static constexpr std::chrono::milliseconds DefaultConnectTimeout{10000};
    static constexpr std::chrono::milliseconds DefaultStallTimeout{15000};

    // Cap on the content's size in bytes (for a resumed download: the whole file's, resumed part
    // included); NoLimit (the default) means none. An announced length above it ends the request before any
    // body byte is taken, and the first byte beyond it ends the transfer at once, with the error "Reply too
    // large: more than <n> bytes". File reads are refused the same way.
    static constexpr std::uint64_t NoLimit = ~std::uint64_t{0};
    void SetMaxBytes(std::uint64_t value) {
        RefuseWhileRunning("SetMaxBytes");
        maxBytes = value;
    }
    std::uint64_t GetMaxBytes() const { return maxBytes; }

    // http(s) only: the body of a successful reply is written to `file` as it arrives instead of
    // being kept in memory. With resumeFrom > 0 the file's first resumeFrom bytes are kept and the
    // request asks for the rest (Range: bytes=<resumeFrom>-): a 206 reply whose Content-Range starts
    // there is appended; a 200 reply rewrites the file from byte 0; a 206 with any other range is
    // an error ("Content-Range ... does not continue at byte <n>") and leaves the file as it was.
    // Bodies of HTTP error statuses stay in memory (and within the cap). The file is created on
    // the first byte of a successful body, or when such a reply ends without one.
    void SetDownloadFile(std::filesystem::path file, std::uint64_t resumeFrom = 0);
    const std::filesystem::path& GetDownloadFile() const { return downloadFile; }
    // The offset the body was appended at: resumeFrom after a matching 206, else 0 (also while the
    // request runs).
    std::uint64_t GetAppendedAt() const { return state == State::Running ? 0 : appendedAt; }
    // With a download file: the file's content so far (the kept part until the reply's head shows
    // whether it is continued, then what the reply made of it); 0 for an error status. Without
    // one: the body bytes received.
    std::uint64_t GetContentBytes() const;

    // What ended the request, for callers that react to the kind (a download that must discard
    // its partial file after a refused range or an oversized body).
    enum class Failure {
        None,
        Unsupported,
        File,
        Transport,
        Timeout,
        HttpStatus,
        TooLarge,
        RangeMismatch,
        Write,
        Aborted
    };
    // None while the request runs.
    Failure GetFailure() const { return state == State::Running ? Failure::None : failure; }

    // For large bodies on fast links: the socket's receive buffer in bytes, and a read buffer of up
    // to ReadBufferMax of it, which saves the network thread most of its wake-ups per megabyte.
    // A fixed socket buffer turns off the system's own tuning of it, so ask only for more than the
    // system would give. 0 (the default) keeps the system's socket buffer and libcurl's 16 KiB.
    // Read by Send.
    static constexpr std::size_t ReadBufferMax = 512 * 1024;
    void SetReceiveBuffer(std::size_t bytes) { receiveBuffer = bytes; }
    std::size_t GetReceiveBuffer() const { return receiveBuffer; }

    // Starts the request. A request is sent once; a second Send throws std::logic_error, and so do
    // SetStallTimeout, SetMaxBytes and SetDownloadFile while it runs: the network thread reads them.
    std::shared_ptr<WebRequestSendOperation> Send();

    // Stops a running request with the error "Request aborted"; its operation completes at the
    // next poll. Does nothing before Send or once the request has finished.
    void Abort();

    // True once the completion event has been raised.
    bool IsDone() const { return state == State::Done; }
    const std::string& GetError() const { return error; }
    // The final HTTP status; 0 for file reads and when no response arrived.
    long GetResponseCode() const { return responseCode; }
    // The body, once done (also for HTTP error statuses); empty while the request runs, as the
    // network thread is still filling it.
    const std::vector<std::uint8_t>& GetData() const;
    std::string GetText() const {
        const auto& body = GetData();
        return std::string(body.begin(), body.end());
    }
    // 0..1 of the announced body size; 0 while running with an unknown size, 1 once done.
    float GetDownloadProgress() const;
    // Body bytes received by this request (in memory or written to the download file).
    std::uint64_t GetDownloadedBytes() const { return state == State::Running ? shownBody : bodyBytes; }

    // Takes in the transfers the network thread has finished and raises their completion events,
    // in the order they finished, and updates the progress of the others. Never waits for the
    // network. A Poll from inside a completion handler returns
    // at once; requests sent from a handler complete in a later poll.
    static void Poll();
    // Requests sent and not yet completed (running or waiting for their event).
    static std::size_t PendingCount();

private:
    friend class WebRequestPump;
    enum class State { Idle, Running, Finished, Done };

    void StartTransfer();
    void RefuseWhileRunning(const char* what) const;
    void ReadFile(const std::string& path);
    // Network thread, as the transfer ends: the status, the file closed.
    void SettleTransfer(int curlCode);
    void FinishTransfer(int curlCode);
    void FinishStalled();
    void FinishWithError(std::string text, Failure kind);
    void ReleaseHandle();
    static std::size_t OnBody(char* bytes, std::size_t size, std::size_t count, void* self);
    static std::size_t OnHeader(char* bytes, std::size_t size, std::size_t count, void* self);
    // At the end of a reply head: decides where the body goes; false aborts the transfer.
    bool AcceptHead();
    bool OpenDownloadFile();
    bool Refuse(std::string text, Failure kind);
    std::uint64_t BodyLimit() const;
    void CloseDownloadFile();
    // Network thread, while the transfer runs: true once no byte has arrived for the stall timeout.
    bool Stalled(std::chrono::steady_clock::time_point now);
    // Network thread: what the main thread's next poll shows of the transfer so far.
    void Report();
    // Main thread, at a poll: takes in the latest report.
    void ShowReport();
    std::uint64_t ContentSoFar() const;

    // Unless marked otherwise: set by the main thread before the transfer is handed over, the
    // network thread's alone while it holds the transfer, the main thread's again once taken back.
    std::string url;
    std::chrono::milliseconds timeout{0};
    std::chrono::milliseconds connectTimeout = DefaultConnectTimeout;
    std::chrono::milliseconds stallTimeout = DefaultStallTimeout;
    std::uint64_t maxBytes = NoLimit;
    Failure failure = Failure::None;
    std::filesystem::path downloadFile;
    std::uint64_t resumeFrom = 0;
    std::uint64_t appendedAt = 0;
    std::FILE* sink = nullptr;  // the download file while a body is written to it
    bool bodyToFile = false;    // decided by AcceptHead for the final reply
    bool headAccepted = false;
    bool sawLocation = false;
    std::string refusal;       // why a callback aborted the transfer
    long headStatus = 0;       // status of the reply head being read
    std::string contentRange;  // its Content-Range value
    std::uint64_t bodyBytes = 0;
    std::uint64_t activity = 0;  // head and body bytes, for the stall timeout
    std::uint64_t activitySeen = 0;
    std::chrono::steady_clock::time_point lastActivity{};
    std::size_t receiveBuffer = 0;
    // Written by the main thread alone (the network thread never reads it).
    State state = State::Idle;
    bool handedOver = false;  // the network thread holds the transfer
    // The network thread's reports while the transfer runs, and what the last poll took of them.
    std::atomic<std::uint64_t> reportedBody{0};
    std::atomic<std::uint64_t> reportedContent{0};
    std::atomic<std::int64_t> reportedLength{-1};
    std::uint64_t shownBody = 0;
    std::uint64_t shownContent = 0;
    std::int64_t shownLength = -1;
    std::shared_ptr<WebRequestSendOperation> operation;
    void* easy = nullptr;                   // CURL*, kept out of this header
    std::array<char, 256> curlErrorText{};  // CURLOPT_ERRORBUFFER, CURL_ERROR_SIZE bytes
    std::string reason;                     // reason phrase of the last status line
    std::int64_t announcedLength = -1;
    std::string error;
    long responseCode = 0;
    long endStatus = 0;  // the network thread's reading of the final status
    std::vector<std::uint8_t> data;
};

}  // namespace engine
