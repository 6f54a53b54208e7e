/*
 * Sends web requests to a local HTTP test server and checks what the caller sees for good replies,
 * error statuses, broken transfers, redirects and TLS. The usual path is to register a body and
 * perhaps a fault on the server, send, poll until done and then read the request. Status, error
 * text and body are separate results: a reply can have status 200 and still carry an error, or
 * fail and still keep its body. Where the wire matters, the server's own request log is compared
 * as well.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "engine/net/WebRequest.h"
#include "engine/net/WebRequestSendOperation.h"
#include "tests/engine/net/NetTestSupport.h"
#include "tests/support/http/HttpTestServer.h"

namespace {

using engine::WebRequest;
using engine::test::HttpFault;
using engine::test::HttpTestServer;
using engine::test::PollUntilDone;

// Gives a repeatable body whose bytes run 7, 138, 18 and so on. As 251 is prime, the values repeat
// only every 251 bytes, so lost, doubled or shifted blocks of a power-of-two size show up in a
// comparison.
std::string Pattern(std::size_t size) {
    std::string body(size, '\0');
    for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>((i * 131 + 7) % 251);
    return body;
}

class WebRequestHttp : public ::testing::Test {
protected:
    // A new fixture is built for each test, so bodies, faults and the request log start empty.
    HttpTestServer server;
};

TEST_F(WebRequestHttp, SuccessDeliversBodyStatusAndFullProgress) {
    const std::string body = Pattern(10000);
    server.SetBody("/res/a.bin", body);
    WebRequest request(server.Url("res/a.bin"));
    auto operation = request.Send();
    ASSERT_TRUE(PollUntilDone(*operation));

    EXPECT_EQ(request.GetError(), "");
    EXPECT_EQ(request.GetResponseCode(), 200);
    EXPECT_EQ(request.GetText(), body);
    EXPECT_EQ(request.GetData().size(), body.size());
    EXPECT_EQ(request.GetDownloadedBytes(), body.size());
    EXPECT_EQ(request.GetDownloadProgress(), 1.0f);
    EXPECT_TRUE(request.IsDone());
    EXPECT_EQ(operation->GetRequest(), &request);
    EXPECT_EQ(operation->GetProgress(), 1.0f);
}

TEST_F(WebRequestHttp, ErrorStatusesAreErrorsWithTheStatusAndKeepTheBody) {
    server.AddFault("/broken", HttpFault{.status = 500});
    server.AddFault("/gone", HttpFault{.status = 410});
    const struct {
        const char* path;
        long code;
        const char* error;
        const char* body;
    } cases[] = {
        {"missing.txt", 404, "HTTP error 404 Not Found", "Not Found"},
        {"broken", 500, "HTTP error 500 Internal Server Error", "fault 500"},
        {"gone", 410, "HTTP error 410 Gone", "fault 410"},
    };
    // An error status does not discard the reply: code, error text and the server's error body can
    // all be read afterwards.
    for (const auto& c : cases) {
        WebRequest request(server.Url(c.path));
        ASSERT_TRUE(PollUntilDone(*request.Send())) << c.path;
        EXPECT_EQ(request.GetResponseCode(), c.code) << c.path;
        EXPECT_EQ(request.GetError(), c.error) << c.path;
        EXPECT_EQ(request.GetText(), c.body) << c.path;
    }
}

TEST_F(WebRequestHttp, TransportFailuresCarryCurlsErrorText) {
    const std::string body = Pattern(50000);
    server.SetBody("/reset", body);
    server.SetBody("/truncated", body);
    server.AddFault("/reset", HttpFault{.reset = true});
    server.AddFault("/truncated", HttpFault{.truncateAfter = 20000});

    int refusedPort = 0;
    {
        // The inner scope starts a server only to learn a port and then destroys it, which leaves
        // a port where nothing listens and a connect is refused.
        HttpTestServer stopped;
        refusedPort = stopped.Port();
    }
    const struct {
        std::string url;
        const char* fragment;
    } cases[] = {
        {"http://127.0.0.1:" + std::to_string(refusedPort) + "/x", "Couldn't connect to server"},
        {server.Url("reset"), "reset"},
        {server.Url("truncated"), "partial"},
    };
    // Only a fragment of the message is compared, since the rest of the wording comes from the
    // transfer library.
    for (const auto& c : cases) {
        WebRequest request(c.url);
        ASSERT_TRUE(PollUntilDone(*request.Send())) << c.url;
        EXPECT_NE(request.GetError().find(c.fragment), std::string::npos)
            << c.url << ": " << request.GetError();
    }
    // A connection reset is reported to the caller and not retried behind its back, so the server
    // sees one request.
    EXPECT_EQ(server.RequestCount("/reset"), 1u);
}

TEST_F(WebRequestHttp, TruncatedBodyIsAnErrorEvenWithStatus200) {
    server.SetBody("/t.bin", Pattern(30000));
    server.AddFault("/t.bin", HttpFault{.truncateAfter = 1000});
    WebRequest request(server.Url("t.bin"));
    ASSERT_TRUE(PollUntilDone(*request.Send()));
    // The status line arrived before the connection ended, so the code reads 200 although the
    // transfer failed. Callers must check the error and not the status alone.
    EXPECT_EQ(request.GetResponseCode(), 200);
    EXPECT_FALSE(request.GetError().empty());
    // The 1000 bytes that did arrive stay readable next to the error.
    EXPECT_EQ(request.GetData().size(), 1000u);
}

TEST_F(WebRequestHttp, CorruptedByteArrivesWithoutErrorForTheDigestToCatch) {
    const std::string body = Pattern(4096);
    server.SetBody("/c.bin", body);
    server.AddFault("/c.bin", HttpFault{.corruptAt = 100});
    WebRequest request(server.Url("c.bin"));
    ASSERT_TRUE(PollUntilDone(*request.Send()));
    // The length is right and only the content is wrong, which the transport cannot notice;
    // detecting it is left to whoever checks a digest.
    EXPECT_EQ(request.GetError(), "");
    const std::string got = request.GetText();
    ASSERT_EQ(got.size(), body.size());
    std::vector<std::size_t> differing;
    for (std::size_t i = 0; i < got.size(); ++i)
        if (got[i] != body[i]) differing.push_back(i);
    EXPECT_EQ(differing, std::vector<std::size_t>{100});
}

TEST_F(WebRequestHttp, FailNthFaultsOnlyThatRequestOfThePath) {
    server.SetBody("/v.json", "{}");
    // The count starts at 1 and is kept per path, so of the three requests below the middle one
    // gets the 503.
    server.FailNth("/v.json", 2, HttpFault{.status = 503});
    std::vector<long> codes;
    for (int i = 0; i < 3; ++i) {
        WebRequest request(server.Url("v.json"));
        ASSERT_TRUE(PollUntilDone(*request.Send()));
        codes.push_back(request.GetResponseCode());
    }
    EXPECT_EQ(codes, (std::vector<long>{200, 503, 200}));
}

TEST_F(WebRequestHttp, UnsafeCharactersArePercentEncodedOnTheWire) {
    server.SetBody("/dir with space/file name.txt", "ok");
    WebRequest request(server.Url("dir with space/file name.txt?t=2024-01-02 03:04:05+0800"));
    ASSERT_TRUE(PollUntilDone(*request.Send()));
    EXPECT_EQ(request.GetError(), "");
    EXPECT_EQ(request.GetText(), "ok");
    const auto seen = server.Requests();
    ASSERT_EQ(seen.size(), 1u);
    // Only the spaces are escaped; colons and the plus sign go out unchanged. The server decodes
    // the path to find the body but reports the query as it was received.
    EXPECT_EQ(seen[0].target, "/dir%20with%20space/file%20name.txt?t=2024-01-02%2003:04:05+0800");
    EXPECT_EQ(seen[0].path, "/dir with space/file name.txt");
    EXPECT_EQ(seen[0].query, "t=2024-01-02%2003:04:05+0800");
    // The caller's URL is reported as given.
    EXPECT_EQ(request.GetUrl(), server.Url("dir with space/file name.txt?t=2024-01-02 03:04:05+0800"));
}

TEST_F(WebRequestHttp, ProgressAndByteCountRiseWhileAThrottledBodyArrives) {
    const std::string body = Pattern(64 * 1024);
    server.SetBody("/big.bin", body);
    // 64 KiB in chunks of 8 KiB is eight chunks, so with 30 ms between them the body takes roughly
    // a fifth of a second, long enough to be watched by the loop below.
    server.AddFault("/big.bin",
                    HttpFault{.chunkSize = 8 * 1024, .chunkDelay = std::chrono::milliseconds(30)});
    WebRequest request(server.Url("big.bin"));
    auto operation = request.Send();

    std::vector<float> progress;
    std::vector<std::uint64_t> bytes;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // This loop polls by hand because PollUntilDone would hide the states in between. The deadline
    // keeps it from running forever.
    while (!operation->IsDone() && std::chrono::steady_clock::now() < deadline) {
        WebRequest::Poll();
        if (operation->IsDone()) break;
        EXPECT_EQ(operation->GetProgress(), request.GetDownloadProgress());
        // Both vectors grow together, and no poll runs between the two reads, so equal indexes
        // describe the same moment.
        if (progress.empty() || progress.back() != request.GetDownloadProgress()) {
            progress.push_back(request.GetDownloadProgress());
            bytes.push_back(request.GetDownloadedBytes());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(operation->IsDone());
    EXPECT_EQ(request.GetError(), "");
    EXPECT_EQ(request.GetText(), body);

    std::vector<float> partial;
    // The values 0 and 1 say nothing about progress on the way. Eight chunks can give seven values
    // in between, from 1/8 to 7/8; asking for three leaves room for a slow machine.
    for (float p : progress)
        if (p > 0.0f && p < 1.0f) partial.push_back(p);
    EXPECT_GE(partial.size(), 3u) << "progress was not observed while the body arrived";
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_TRUE(std::is_sorted(bytes.begin(), bytes.end()));
    // Progress must be the byte count over the full length, for example 8192 of 65536 bytes reads
    // as 0.125.
    for (std::size_t i = 0; i < progress.size(); ++i)
        EXPECT_FLOAT_EQ(progress[i], static_cast<float>(bytes[i]) / static_cast<float>(body.size()));
    EXPECT_EQ(request.GetDownloadProgress(), 1.0f);
}

TEST_F(WebRequestHttp, TimeoutEndsAStalledRequest) {
    server.SetBody("/slow", "late");
    server.AddFault("/slow", HttpFault{.delay = std::chrono::seconds(30)});
    WebRequest request(server.Url("slow"));
    // The limit of 200 ms is far below the server's 30 s delay, so only the timeout can end the
    // request this early.
    request.SetTimeout(std::chrono::milliseconds(200));
    ASSERT_TRUE(PollUntilDone(*request.Send()));
    EXPECT_NE(request.GetError().find("Timeout"), std::string::npos) << request.GetError();
    // No reply head arrived before the limit, so there is no status to report.
    EXPECT_EQ(request.GetResponseCode(), 0);
}

TEST_F(WebRequestHttp, RedirectsAreFollowedOnlyToHttp) {
    server.SetBody("/target.txt", "moved here");
    server.AddFault("/old", HttpFault{.status = 302, .location = "/target.txt"});
    engine::test::TempFolder folder{"net"};
    const auto local = folder.Write("local.txt", "LOCAL SECRET");
    // The redirect names a file that exists and has known content, so if it were followed the text
    // would show up in the body.
    server.AddFault("/to-file", HttpFault{.status = 302, .location = "file://" + local.string()});

    WebRequest followed(server.Url("old"));
    ASSERT_TRUE(PollUntilDone(*followed.Send()));
    EXPECT_EQ(followed.GetError(), "");
    // The caller sees the status of the final reply, not the 302 that led to it.
    EXPECT_EQ(followed.GetResponseCode(), 200);
    EXPECT_EQ(followed.GetText(), "moved here");

    WebRequest refused(server.Url("to-file"));
    ASSERT_TRUE(PollUntilDone(*refused.Send()));
    EXPECT_FALSE(refused.GetError().empty());
    EXPECT_EQ(refused.GetText().find("LOCAL SECRET"), std::string::npos);
}

TEST(WebRequestTls, SelfSignedPeerIsRefused) {
    // This test needs a server with TLS switched on and so creates its own instead of using the
    // fixture.
    HttpTestServer server({.tls = true});
    server.SetBody("/secret", "should not arrive");
    WebRequest request(server.Url("secret"));
    ASSERT_TRUE(PollUntilDone(*request.Send()));
    EXPECT_NE(request.GetError().find("certificate"), std::string::npos) << request.GetError();
    // The handshake fails before any HTTP is exchanged, which leaves no status and no body.
    EXPECT_EQ(request.GetResponseCode(), 0);
    EXPECT_TRUE(request.GetData().empty());
}

}  // namespace
