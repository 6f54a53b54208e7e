#pragma once
// A web request: one GET of an http(s) URL, a "file:" URL or a plain absolute path.
//
// Threading: main thread only. Transfers are advanced without blocking by WebRequest::Poll, which
// the frame loop calls once per frame in its early phase (the hook is registered on the first
// Send), and once more at the end of the frame, so that requests sent during a frame leave at once;
// tests may call Poll themselves. Completion events are only ever raised from Poll, also
// for file reads and aborts, so a handler never runs inside Send or Abort.
//
// Ownership: the caller owns the request; the send operation is shared. Destroying a request in
// flight aborts it; its operation still completes at the next poll, with GetRequest() == nullptr.
//
// Failures are reported, not thrown: GetError() is empty on success and otherwise describes the
// transport failure ("Couldn't connect to server: ..."), the HTTP error status ("HTTP error 404
// Not Found"; statuses of 400 and above are errors, their bodies are still kept), the unreadable
// file, or the abort. Only misuse (sending twice) throws.
//
// http(s): characters a URL may not contain are percent-encoded before sending; redirects are
// followed (http and https only); TLS peers and host names are always verified.
#include <array>
#include <chrono>
#include <cstdint>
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

    // For large bodies on fast links: the socket's receive buffer in bytes, and a read buffer of up
    // to ReadBufferMax of it. Transfers advance only when the frame loop polls them, so between two
    // polls a connection takes in at most what its socket buffer holds; the system's buffer, sized
    // for a reader that is always waiting, would cap a large download far below the link's speed.
    // 0 (the default) keeps the system's socket buffer and libcurl's 16 KiB. Read by Send.
    static constexpr std::size_t ReadBufferMax = 512 * 1024;
    void SetReceiveBuffer(std::size_t bytes) { receiveBuffer = bytes; }
    std::size_t GetReceiveBuffer() const { return receiveBuffer; }

    // Starts the request. A request is sent once; a second Send throws std::logic_error.
    std::shared_ptr<WebRequestSendOperation> Send();

    // Stops a running request with the error "Request aborted"; its operation completes at the
    // next poll. Does nothing before Send or once the request has finished.
    void Abort();

    // True once the completion event has been raised.
    bool IsDone() const { return state == State::Done; }
    const std::string& GetError() const { return error; }
    // The final HTTP status; 0 for file reads and when no response arrived.
    long GetResponseCode() const { return responseCode; }
    // The body received so far (complete once done, also for HTTP error statuses).
    const std::vector<std::uint8_t>& GetData() const { return data; }
    std::string GetText() const { return std::string(data.begin(), data.end()); }
    // 0..1 of the announced body size; 0 while running with an unknown size, 1 once done.
    float GetDownloadProgress() const;
    std::uint64_t GetDownloadedBytes() const { return data.size(); }

    // Advances every running transfer and raises the completion events of the finished ones,
    // in the order they finished. Never blocks. A Poll from inside a completion handler returns
    // at once; requests sent from a handler complete in a later poll.
    static void Poll();
    // Requests sent and not yet completed (running or waiting for their event).
    static std::size_t PendingCount();

private:
    friend class WebRequestPump;
    enum class State { Idle, Running, Finished, Done };

    void StartTransfer();
    void ReadFile(const std::string& path);
    void FinishTransfer(int curlCode);
    void FinishWithError(std::string text);
    void ReleaseHandle();
    static std::size_t OnBody(char* bytes, std::size_t size, std::size_t count, void* self);
    static std::size_t OnHeader(char* bytes, std::size_t size, std::size_t count, void* self);

    std::string url;
    std::chrono::milliseconds timeout{0};
    std::size_t receiveBuffer = 0;
    State state = State::Idle;
    std::shared_ptr<WebRequestSendOperation> operation;
    void* easy = nullptr;                   // CURL*, kept out of this header
    std::array<char, 256> curlErrorText{};  // CURLOPT_ERRORBUFFER, CURL_ERROR_SIZE bytes
    std::string reason;                     // reason phrase of the last status line
    std::int64_t announcedLength = -1;
    std::string error;
    long responseCode = 0;
    std::vector<std::uint8_t> data;
};

}  // namespace engine
