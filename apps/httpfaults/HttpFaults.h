#pragma once
// The faults an HTTP server built on cpp-httplib can inject into a reply: the connection reset
// (taken over so that nothing else is sent on it), pauses that end at once when the server stops
// (a delay before the head, a stall part way through a body), and bodies that are throttled, sent
// in delayed pieces, truncated under a full Content-Length, corrupted by one inverted byte, silent
// from some offset on, or endless; and range requests, answered as a static file server does (206,
// 416) or in the wrong ways of servers that do not.
// Shared by `orn serve`'s fault injection and the tests' HTTP server, so both fail the same way.
//
// Threading: everything here runs on the server's request threads; StopSignal may be stopped from
// any thread.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orn::faults {

// Ends every pause at once when stopped, so that a server with stalled replies still stops quickly.
class StopSignal {
public:
    // Waits for `duration`; false (at once) when stopped.
    bool Pause(std::chrono::milliseconds duration);
    void Stop();

private:
    std::mutex mutex;
    std::condition_variable wake;
    bool stopped = false;
};

// Binds `server` to `host`:`port` (0: any free port) with the system's listen backlog instead of
// httplib's 5, which drops the SYNs of a burst of connections (a device opening its download
// slots, slow clients) whenever the accept loop lags; the client's kernel retries only after a
// second. Returns the port, or -1 when it cannot be bound.
int BindWithSystemBacklog(httplib::Server& server, const std::string& host, int port);

// An accepted IPv4 connection of this process: its descriptor and the peer's port.
struct Connection {
    int fd = -1;
    int peerPort = 0;
};
// The accepted connections on `localPort` of this process, found among its descriptors.
std::vector<Connection> ConnectionsOn(int localPort);

// Resets the connection that carries `request` before anything was sent on it: a zero linger
// time makes the socket's last close send RST. The socket is found among the process's
// descriptors by its two addresses and its number is taken over by /dev/null, so the library's
// later writes and close act on that and no other connection can be handed the number meanwhile.
// False when the socket was not found (the caller then answers with an error status).
bool ResetConnection(const httplib::Request& request);

struct BodyFault {
    std::optional<std::uint64_t> truncateAfter;  // drop the connection after this many bytes
    std::optional<std::uint64_t> corruptAt;      // invert the byte at this offset
    std::optional<std::uint64_t> stallAt;        // pause once on reaching this offset ...
    std::chrono::milliseconds stallFor{0};       // ... for this long
    std::size_t chunkSize = 0;                   // at most this many bytes per write ...
    std::chrono::milliseconds chunkDelay{0};     // ... pausing before each
    std::uint64_t throttle = 0;                  // bytes per second; 0: unlimited
    // With stallAt: from there on send nothing more until the client hangs up or the server stops
    // (a link that went silent; stallFor is not used).
    bool silentAfterStall = false;

    bool Any() const {
        return truncateAfter || corruptAt || stallAt || chunkSize != 0 || chunkDelay.count() > 0 ||
               throttle != 0;
    }
};

// How a Range request is answered. Honour: 206 with the asked part, 416 when it starts past the
// end, as a static file server does. The others are broken servers: one that ignores ranges (200
// with everything), one whose 206 starts a byte before the asked offset, one that always says 416.
enum class RangeAnswer { Honour, IgnoreWith200, WrongStart, Always416 };

// The part of a body of `size` bytes to send in answer to `request`'s Range header (the whole body
// without one). Sets the status (200, 206 or 416) and Content-Range of `response`; `send` is false
// for a 416, which has no body. The library's own range handling is switched off for the request:
// it would cut the body but keep our status 200.
struct BodyPart {
    std::uint64_t first = 0;
    std::uint64_t length = 0;
    bool send = true;
};
BodyPart AnswerRange(const httplib::Request& request, httplib::Response& response, std::uint64_t size,
                     RangeAnswer answer = RangeAnswer::Honour);

// A chunked body without end, until the client hangs up or the server stops.
void ServeEndless(httplib::Response& response, const std::string& contentType, StopSignal& stop);

// Reads up to `length` bytes of the body at `offset` into `into`; returns the count, 0 on failure.
using BodyReader = std::function<std::size_t(std::uint64_t offset, char* into, std::size_t length)>;

// Makes `response` stream a body of `size` bytes from `read` with `fault` applied. Content-Length
// is always the full size, so a truncated body is a short read for the client. `stop` (and `sent`,
// which counts the body bytes handed to the connection, when given) must outlive the reply.
void ServeBody(httplib::Response& response, std::uint64_t size, const std::string& contentType,
               BodyReader read, BodyFault fault, StopSignal& stop,
               std::atomic<std::uint64_t>* sent = nullptr);

}  // namespace orn::faults
