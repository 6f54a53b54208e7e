/*
 * Makes HTTP replies go wrong on purpose, both on the socket itself and in the content providers
 * that cpp-httplib calls while it sends a body. AnswerRange settles the status and returns the
 * part of the body to send; ServeBody and ServeEndless send nothing themselves but install
 * callbacks that the library runs later. Those callbacks keep a reference to a StopSignal and do
 * their waiting through Pause, so one Stop ends them all. ResetConnection works below the library:
 * it finds the descriptor with ConnectionsOn, which reads /proc/self/fd and so depends on a system
 * that has it.
 */
#include "apps/httpfaults/HttpFaults.h"
#include "engine/net/ByteRange.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

namespace orn::faults {

namespace {
// Pieces stay small enough that a large file never sits in memory whole.
constexpr std::size_t kLargestPiece = 256 * 1024;
}  // namespace

bool StopSignal::Pause(std::chrono::milliseconds duration) {
    std::unique_lock lock(mutex);
    // The predicate is tested before waiting, so a stop that came earlier ends the pause at once,
    // and a spurious wake-up does not shorten it.
    return !wake.wait_for(lock, duration, [this] { return stopped; });
}

void StopSignal::Stop() {
    {
        // Setting the flag under the mutex keeps a pausing thread from missing it between its test
        // and its sleep.
        std::lock_guard lock(mutex);
        stopped = true;
    }
    wake.notify_all();
}

int BindWithSystemBacklog(httplib::Server& server, const std::string& host, int port) {
    int listenSocket = -1;
    // The library runs this callback on the new socket before it binds, which is how the
    // descriptor is learned. It replaces the default options, so they are applied here by hand.
    server.set_socket_options([&listenSocket](int sock) {
        httplib::default_socket_options(sock);
        listenSocket = sock;
    });
    const int bound =
        port == 0 ? server.bind_to_any_port(host) : (server.bind_to_port(host, port) ? port : -1);
    server.set_socket_options(httplib::default_socket_options);  // let go of the local
    // Listening again on a listening socket only changes its backlog.
    if (bound > 0 && listenSocket >= 0) ::listen(listenSocket, SOMAXCONN);
    return bound > 0 ? bound : -1;
}

std::vector<Connection> ConnectionsOn(int localPort) {
    std::vector<Connection> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        int fd = -1;
        try {
            fd = std::stoi(entry.path().filename().string());
        } catch (const std::exception&) {
            continue;
        }
        sockaddr_in local{}, peer{};
        socklen_t localSize = sizeof local, peerSize = sizeof peer;
        // Descriptors that are not sockets fail here, among them the one that reads this
        // directory.
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0 ||
            local.sin_family != AF_INET)
            continue;
        // A listening socket has the same local port but no peer, so this call fails for it and
        // leaves connected sockets.
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0) continue;
        if (ntohs(local.sin_port) != localPort) continue;
        found.push_back({fd, ntohs(peer.sin_port)});
    }
    return found;
}

bool ResetConnection(const httplib::Request& request) {
    for (const Connection& c : ConnectionsOn(request.local_port)) {
        if (c.peerPort != request.remote_port) continue;
        linger option{1, 0};
        ::setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &option, sizeof option);
        const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        if (null < 0) return false;
        // dup2 closes the socket, which is the close that sends the RST, so the linger option must
        // already be set.
        const bool replaced = ::dup2(null, c.fd) == c.fd;
        ::close(null);
        return replaced;
    }
    return false;
}

void ServeBody(httplib::Response& response, std::uint64_t size, const std::string& contentType,
               BodyReader read, BodyFault fault, StopSignal& stop, std::atomic<std::uint64_t>* sent) {
    const std::uint64_t limit = std::min(fault.truncateAfter.value_or(size), size);
    // The flag must survive from one provider call to the next, and copies of the callback must
    // share it, hence the shared pointer.
    auto stalled = std::make_shared<bool>(false);
    response.set_content_provider(
        static_cast<std::size_t>(size), contentType,
        [read = std::move(read), fault, limit, stalled, &stop, sent](std::size_t offset, std::size_t length,
                                                                     httplib::DataSink& sink) {
            // Returning false makes the library drop the connection mid-body.
            if (offset >= limit) return false;
            if (fault.stallAt && !*stalled && offset >= *fault.stallAt) {
                *stalled = true;
                if (fault.silentAfterStall) {
                    // Polling every 20 ms notices a client that hung up; a stop ends the wait
                    // sooner.
                    while (stop.Pause(std::chrono::milliseconds(20)))
                        if (!sink.is_writable()) return false;
                    return false;
                }
                if (!stop.Pause(fault.stallFor)) return false;
            }
            std::size_t piece = std::min(length, kLargestPiece);
            piece = static_cast<std::size_t>(std::min<std::uint64_t>(piece, limit - offset));
            // A piece ends exactly at the stall offset. With stallAt 100000 and a megabyte left,
            // the 262144 byte piece is cut to 100000, and the next call starts at the stall.
            if (fault.stallAt && !*stalled && offset < *fault.stallAt)
                piece = static_cast<std::size_t>(std::min<std::uint64_t>(piece, *fault.stallAt - offset));
            if (fault.chunkSize > 0) piece = std::min(piece, fault.chunkSize);
            if (fault.chunkDelay.count() > 0 && !stop.Pause(fault.chunkDelay)) return false;
            if (fault.throttle > 0) {
                // Twenty pieces a second, each after the time it is worth at the rate.
                piece = static_cast<std::size_t>(
                    std::min<std::uint64_t>(piece, std::max<std::uint64_t>(fault.throttle / 20, 1)));
                // At 200000 bytes per second a piece is 10000 bytes and waits 50 ms; at 10 per
                // second it is 1 byte and waits 100 ms.
                if (!stop.Pause(std::chrono::milliseconds(1000 * piece / fault.throttle))) return false;
            }
            std::string buffer(piece, '\0');
            // A short read is fine: the library asks again from the new offset. Zero has to end
            // the reply, or the offset would never advance.
            const std::size_t got = read(offset, buffer.data(), piece);
            if (got == 0) return false;
            // The test uses the bytes really read. With corruptAt 1000, offset 900 and 200 bytes
            // read, buffer[100] is inverted.
            if (fault.corruptAt && *fault.corruptAt >= offset && *fault.corruptAt < offset + got)
                buffer[*fault.corruptAt - offset] = static_cast<char>(~buffer[*fault.corruptAt - offset]);
            if (!sink.write(buffer.data(), got)) return false;
            if (sent) *sent += got;
            return true;
        });
}

BodyPart AnswerRange(const httplib::Request& request, httplib::Response& response, std::uint64_t size,
                     RangeAnswer answer) {
    const std::string header = request.get_header_value("Range");
    const_cast<httplib::Request&>(request).ranges.clear();
    response.status = 200;
    if (header.empty() || answer == RangeAnswer::IgnoreWith200) return {0, size, true};
    const engine::ByteRangeAnswer range = engine::AnswerByteRange(header, size);
    // A request without a Range header has already returned above, so even Always416 answers that
    // one with 200.
    if (range.kind == engine::ByteRangeAnswer::Kind::Unsatisfiable || answer == RangeAnswer::Always416) {
        response.status = 416;
        response.set_header("Content-Range", "bytes */" + std::to_string(size));
        response.set_content("", "text/plain");
        return {0, 0, false};
    }
    if (range.kind == engine::ByteRangeAnswer::Kind::Whole) return {0, size, true};
    std::uint64_t first = range.first;
    // For a body of 1000 bytes and an asked start of 500, WrongStart sends from 499: length 501
    // and "bytes 499-999/1000". A start of 0 has no byte before it, so it becomes 1.
    if (answer == RangeAnswer::WrongStart) first = first > 0 ? first - 1 : first + 1;
    first = std::min(first, size);
    const std::uint64_t length = size - first;
    response.status = 206;
    response.set_header("Content-Range", "bytes " + std::to_string(first) + "-" +
                                             std::to_string(first + length - 1) + "/" + std::to_string(size));
    return {first, length, true};
}

void ServeEndless(httplib::Response& response, const std::string& contentType, StopSignal& stop) {
    response.set_chunked_content_provider(contentType, [&stop](std::size_t, httplib::DataSink& sink) {
        static const std::string piece(16 * 1024, 'x');
        // The short pause on each piece is also where a stop is noticed.
        if (!stop.Pause(std::chrono::milliseconds(1))) return false;
        return sink.write(piece.data(), piece.size());
    });
}

}  // namespace orn::faults
