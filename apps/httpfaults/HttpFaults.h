#pragma once
// The faults an HTTP server built on cpp-httplib can inject into a reply: the connection reset
// (taken over so that nothing else is sent on it), pauses that end at once when the server stops
// (a delay before the head, a stall part way through a body), and bodies that are throttled, sent
// in delayed pieces, truncated under a full Content-Length, or corrupted by one inverted byte.
// Shared by `orn serve`'s fault injection and the tests' HTTP server, so both fail the same way.
//
// Threading: everything here runs on the server's request threads; StopSignal may be stopped from
// any thread.
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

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

    bool Any() const {
        return truncateAfter || corruptAt || stallAt || chunkSize != 0 || chunkDelay.count() > 0 ||
               throttle != 0;
    }
};

// Reads up to `length` bytes of the body at `offset` into `into`; returns the count, 0 on failure.
using BodyReader = std::function<std::size_t(std::uint64_t offset, char* into, std::size_t length)>;

// Makes `response` stream a body of `size` bytes from `read` with `fault` applied. Content-Length
// is always the full size, so a truncated body is a short read for the client. `stop` must outlive
// the reply.
void ServeBody(httplib::Response& response, std::uint64_t size, const std::string& contentType,
               BodyReader read, BodyFault fault, StopSignal& stop);

}  // namespace orn::faults
