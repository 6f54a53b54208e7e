// Timeouts, size caps and resumed downloads of web requests against a server that misbehaves.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/WholeFile.h"
#include "engine/net/ByteRange.h"
#include "engine/net/WebRequest.h"
#include "engine/net/WebRequestSendOperation.h"
#include "tests/engine/net/NetTestSupport.h"
#include "tests/support/files/TempFolder.h"
#include "tests/support/http/HttpTestServer.h"

namespace {

using engine::WebRequest;
using engine::test::HttpFault;
using engine::test::HttpTestServer;
using engine::test::PollUntilDone;
using Failure = engine::WebRequest::Failure;
using namespace std::chrono_literals;

// Each byte depends on its offset and the pattern repeats every 251 bytes. A resumed tail starting
// at byte 12345 differs from the start of the body, since 12345 is not a multiple of 251, so bytes
// put in the wrong place are noticed.
std::string Pattern(std::size_t size) {
    std::string body(size, '\0');
    for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>((i * 131 + 7) % 251);
    return body;
}

// Opening truncates an existing file, and the temporary stream closes at the end of the statement,
// so the bytes can be read by the next line.
void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

// Gives each test a new server and a temporary folder, with one agreed path in it for a download
// file.
class WebRequestLimits : public ::testing::Test {
protected:
    HttpTestServer server;
    engine::test::TempFolder folder;
    std::filesystem::path Partial() const { return folder.Path() / "a.part"; }
};

TEST_F(WebRequestLimits, AStallEndsTheRequestAsATimeoutWhereverItHappens) {
    const std::string body = Pattern(50000);
    server.SetBody("/a.bin", body);
    struct Case {
        const char* name;
        HttpFault fault;
    };
    // The three cases stall before the head, in the middle of the body and right after the head.
    // All must end in the same way, so the stall limit cannot depend on having received something.
    const Case cases[] = {
        {"accepts and says nothing", HttpFault{.delay = 30s}},
        {"head and half the body, then nothing", HttpFault{.stallAfter = body.size() / 2}},
        {"the head alone", HttpFault{.stallAfter = 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The path is shared by all cases, so the previous fault has to go before the next is
        // added.
        server.ClearFaults();
        server.AddFault("/a.bin", c.fault);
        WebRequest request(server.Url("a.bin"));
        // The limit is on time without data and not on the whole transfer; the error text checked
        // below repeats its value.
        request.SetStallTimeout(300ms);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(PollUntilDone(*request.Send(), 10s));
        EXPECT_EQ(request.GetFailure(), Failure::Timeout) << request.GetError();
        EXPECT_NE(request.GetError().find("Timed out: no data received for 300 ms"), std::string::npos)
            << request.GetError();
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    }
}

// A listening socket whose backlog is full and that never accepts: the kernel drops further SYNs,
// so a connect stays unanswered.
TEST_F(WebRequestLimits, AConnectTimeoutEndsAnUnansweredConnect) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    // The port stays 0, so the kernel picks a free one at bind; getsockname below reads it back
    // for the fillers and the URL.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    std::vector<int> fillers;
    // Even with a backlog of 0, Linux queues a finished connection, so several fillers are needed
    // to use up the room.
    for (int i = 0; i < 4; ++i) {
        // Non-blocking sockets make connect return at once; a blocking one would hang here as soon
        // as the queue is full.
        const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
        fillers.push_back(filler);
    }
    // Gives the kernel time to finish the handshakes that fill the queue before the real request
    // tries to connect.
    std::this_thread::sleep_for(50ms);

    WebRequest request("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/a");
    request.SetConnectTimeout(300ms);
    request.SetStallTimeout(0ms);  // the connect timeout alone must end it
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(PollUntilDone(*request.Send(), 10s));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(request.GetFailure(), Failure::Timeout) << request.GetError();
    // The lower bound shows that the timer ended the request and not an immediate refusal; it
    // allows 50 ms of slack below the 300 ms limit.
    EXPECT_GE(took, 250ms);
    EXPECT_LT(took, 5s);
    for (int filler : fillers) ::close(filler);
    ::close(listener);
}

TEST_F(WebRequestLimits, RepliesOverTheCapEndAtOnceAndAreNotHeld) {
    server.SetBody("/big", Pattern(100000));
    server.SetBody("/small", Pattern(1000));
    struct Case {
        const char* name;
        const char* path;
        HttpFault fault;
        std::uint64_t cap;
        bool fails;
    };
    // The cap is checked against an announced length and also while bytes arrive. In the chunked
    // case 16 chunks of 4096 bytes reach 65536 exactly, and the next one goes over. The cap itself
    // is allowed: a body of 1000 bytes passes at 1000 and fails at 999.
    const Case cases[] = {
        {"announced length over the cap", "/big", {}, 64 * 1024, true},
        {"chunked body without a length runs over", "/big", {.chunkSize = 4096}, 64 * 1024, true},
        {"endless body", "/small", {.endless = true}, 64 * 1024, true},
        {"exactly the cap", "/small", {}, 1000, false},
        {"one byte over", "/small", {}, 999, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.ClearFaults();
        server.AddFault(c.path, c.fault);
        WebRequest request(server.Url(c.path));
        request.SetMaxBytes(c.cap);
        ASSERT_TRUE(PollUntilDone(*request.Send(), 10s));
        if (!c.fails) {
            EXPECT_EQ(request.GetError(), "");
            // Only the row with the exact cap gets here, so the expected size is that of the small
            // body.
            EXPECT_EQ(request.GetData().size(), 1000u);
            continue;
        }
        EXPECT_EQ(request.GetFailure(), Failure::TooLarge) << request.GetError();
        EXPECT_EQ(request.GetError(), "Reply too large: more than " + std::to_string(c.cap) + " bytes");
        // Part of the body may have been kept, but never more than the cap.
        EXPECT_LE(request.GetData().size(), c.cap);
    }
}

TEST_F(WebRequestLimits, FileReadsAreCappedToo) {
    WriteFile(folder.Path() / "m.txt", Pattern(2000));
    WebRequest request((folder.Path() / "m.txt").string());
    // One byte less than the file's 2000, so a cap that is off by one would let the read through.
    request.SetMaxBytes(1999);
    ASSERT_TRUE(PollUntilDone(*request.Send()));
    EXPECT_EQ(request.GetFailure(), Failure::TooLarge);
    EXPECT_TRUE(request.GetData().empty());
}

TEST_F(WebRequestLimits, BodiesStreamToTheDownloadFileAndResumeWithARange) {
    const std::string body = Pattern(20000);
    server.SetBody("/a.bin", body);
    // The file already holds the first 12345 bytes, as if an earlier download had stopped there.
    WriteFile(Partial(), body.substr(0, 12345));
    WebRequest request(server.Url("a.bin"));
    // The offset equals the current length of the file; it becomes the start of the Range header
    // and the place where new bytes are appended.
    request.SetDownloadFile(Partial(), 12345);
    // The cap is the size of the complete file, 20000 bytes, although only the remaining 7655 are
    // transferred.
    request.SetMaxBytes(body.size());
    ASSERT_TRUE(PollUntilDone(*request.Send()));
    EXPECT_EQ(request.GetError(), "");
    EXPECT_EQ(request.GetResponseCode(), 206);
    EXPECT_EQ(request.GetAppendedAt(), 12345u);
    // The downloaded count covers this transfer alone, 20000 - 12345 = 7655, while the content
    // size covers the whole file.
    EXPECT_EQ(request.GetDownloadedBytes(), body.size() - 12345);
    EXPECT_EQ(request.GetContentBytes(), body.size());
    // The body went to the file, so nothing is held in memory.
    EXPECT_TRUE(request.GetData().empty());
    EXPECT_EQ(engine::ReadWholeFile(Partial()), body);
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].range, "bytes=12345-");
}

TEST_F(WebRequestLimits, WrongAnswersToARangeNeverAppendForeignBytes) {
    const std::string body = Pattern(20000);
    server.SetBody("/a.bin", body);
    struct Case {
        const char* name;
        HttpFault::Range answer;
        long status;
        Failure failure;
        std::string file;  // the download file afterwards
    };
    // Appending is right only if the reply continues at the requested offset. A full 200 reply
    // replaces the old bytes and succeeds; a 206 from another offset or a 416 fails and leaves the
    // first 5000 bytes untouched.
    const Case cases[] = {
        // A server without ranges sends everything: the file starts again from byte 0.
        {"200 instead of 206", HttpFault::Range::IgnoreWith200, 200, Failure::None, body},
        {"a Content-Range that does not continue", HttpFault::Range::WrongStart, 206, Failure::RangeMismatch,
         body.substr(0, 5000)},
        {"416", HttpFault::Range::Always416, 416, Failure::HttpStatus, body.substr(0, 5000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.ClearFaults();
        server.AddFault("/a.bin", {.range = c.answer});
        // Written again for each case, because the 200 case leaves the complete body behind.
        WriteFile(Partial(), body.substr(0, 5000));
        WebRequest request(server.Url("a.bin"));
        request.SetDownloadFile(Partial(), 5000);
        request.SetMaxBytes(body.size());
        ASSERT_TRUE(PollUntilDone(*request.Send()));
        EXPECT_EQ(request.GetResponseCode(), c.status);
        EXPECT_EQ(request.GetFailure(), c.failure) << request.GetError();
        EXPECT_EQ(engine::ReadWholeFile(Partial()), c.file);
    }
}

TEST_F(WebRequestLimits, ADownloadFileIsNeverWrittenPastItsCap) {
    server.SetBody("/a.bin", "x");
    server.AddFault("/a.bin", {.endless = true});  // no length announced up front
    WebRequest request(server.Url("a.bin"));
    // Without an offset the download starts at byte 0 and asks for no resume.
    request.SetDownloadFile(Partial());
    request.SetMaxBytes(4315);
    ASSERT_TRUE(PollUntilDone(*request.Send()));
    EXPECT_EQ(request.GetFailure(), Failure::TooLarge);
    EXPECT_LE(std::filesystem::file_size(Partial()), 4315u);
    // The count must match what is on disk, so bytes dropped at the cap are not counted as
    // downloaded.
    EXPECT_EQ(request.GetDownloadedBytes(), std::filesystem::file_size(Partial()));
}

TEST(ByteRangeTest, AnswersOneRangeAgainstTheSize) {
    using Kind = engine::ByteRangeAnswer::Kind;
    struct Case {
        const char* header;
        std::uint64_t size;
        Kind kind;
        std::uint64_t first, length;
        const char* contentRange;
    };
    // Both ends of a range are inclusive, so 10-19 is 10 bytes. An end past the data is clipped to
    // the last byte, 99, and "-5" means the last five bytes, from 95. A start at or past the size
    // cannot be satisfied, which includes any start in an empty file. A reversed range, several
    // ranges or another unit are ignored and answered with the whole content.
    const Case cases[] = {
        {"", 100, Kind::Whole, 0, 100, ""},
        {"bytes=10-", 100, Kind::Partial, 10, 90, "bytes 10-99/100"},
        {"bytes=10-19", 100, Kind::Partial, 10, 10, "bytes 10-19/100"},
        {"bytes=90-200", 100, Kind::Partial, 90, 10, "bytes 90-99/100"},
        {"bytes=-5", 100, Kind::Partial, 95, 5, "bytes 95-99/100"},
        {"bytes=100-", 100, Kind::Unsatisfiable, 0, 0, "bytes */100"},
        {"bytes=0-", 0, Kind::Unsatisfiable, 0, 0, "bytes */0"},
        {"bytes=5-2", 100, Kind::Whole, 0, 100, ""},
        {"bytes=1-2,4-5", 100, Kind::Whole, 0, 100, ""},
        {"items=1-2", 100, Kind::Whole, 0, 100, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        const auto answer = engine::AnswerByteRange(c.header, c.size);
        EXPECT_EQ(answer.kind, c.kind);
        // The first and length columns are compared for partial answers only; in the other rows
        // they just fill the table.
        if (c.kind == Kind::Partial) {
            EXPECT_EQ(answer.first, c.first);
            EXPECT_EQ(answer.length, c.length);
        }
        EXPECT_EQ(answer.contentRange, c.contentRange);
    }
}

}  // namespace
