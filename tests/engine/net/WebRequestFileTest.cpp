/*
 * Runs web requests against local files, given as plain paths or file URLs, and checks content,
 * errors and completion. Each request is created, sent once and then driven by polling until its
 * operation is done; only then are its results read. Failures take the same path as successes:
 * Send still returns an operation, and the error text appears on the request. The last test adds
 * completion handlers, one of which throws, to check that requests finishing together do not
 * affect each other.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/Log.h"
#include "engine/net/WebRequest.h"
#include "engine/net/WebRequestSendOperation.h"
#include "tests/engine/net/NetTestSupport.h"

namespace {

using engine::WebRequest;
using engine::test::PollUntilDone;

TEST(WebRequestFile, ReadsFileUrlsAndPlainPaths) {
    engine::test::TempFolder folder{"net"};
    // The explicit length keeps the embedded zero from ending the string. The 13 written
    // characters plus the literal's own terminator make 14, so the file also ends in a zero byte.
    const std::string content("bin\0ary\xFF data", 14);
    const auto file = folder.Write("sub dir/asset 1.bin", content);
    const std::string path = file.string();
    std::string encoded = path;
    // The search resumes at the replaced spot; that is fine because "%20" holds no space, so the
    // loop moves on and ends.
    for (std::size_t at = 0; (at = encoded.find(' ', at)) != std::string::npos;)
        encoded.replace(at, 1, "%20");

    const std::string urls[] = {path, "file://" + path, "file://" + encoded, "file://localhost" + encoded};
    for (const auto& url : urls) {
        WebRequest request(url);
        // The temporary pointer returned by Send lives until the end of the full expression, so
        // the operation stays valid while it is polled.
        ASSERT_TRUE(PollUntilDone(*request.Send())) << url;
        EXPECT_EQ(request.GetError(), "") << url;
        EXPECT_EQ(request.GetText(), content) << url;
        EXPECT_EQ(request.GetDownloadedBytes(), content.size()) << url;
        EXPECT_EQ(request.GetDownloadProgress(), 1.0f) << url;
        // No HTTP exchange takes place for a file, so the status stays 0 even on success.
        EXPECT_EQ(request.GetResponseCode(), 0) << url;
    }
}

TEST(WebRequestFile, EmptyFileIsASuccessWithNoBytes) {
    engine::test::TempFolder folder{"net"};
    WebRequest request(folder.Write("empty", "").string());
    ASSERT_TRUE(PollUntilDone(*request.Send()));
    EXPECT_EQ(request.GetError(), "");
    EXPECT_TRUE(request.GetData().empty());
}

TEST(WebRequestFile, UnreadableOrUnsupportedUrlsCompleteWithAnError) {
    engine::test::TempFolder folder{"net"};
    const std::string missing = (folder.Path() / "missing.bin").string();
    const struct {
        std::string url;
        std::string error;
    } cases[] = {
        {missing, "Cannot read file " + missing + ": No such file or directory"},
        {"file://" + missing, "Cannot read file " + missing + ": No such file or directory"},
        {folder.Path().string(), "Cannot read file " + folder.Path().string() + ": Is a directory"},
        {"file://otherhost/x", "Unsupported file URL: file://otherhost/x"},
        {"relative/path.bin", "Unsupported URL: relative/path.bin"},
        {"ftp://127.0.0.1/x", "Unsupported URL: ftp://127.0.0.1/x"},
        {"", "Unsupported URL: "},
    };
    for (const auto& c : cases) {
        WebRequest request(c.url);
        auto operation = request.Send();
        // Even a URL that can be rejected at once must not complete inside Send, so a caller has
        // time to add its handler.
        EXPECT_FALSE(operation->IsDone()) << "completion belongs to the poll: " << c.url;
        ASSERT_TRUE(PollUntilDone(*operation)) << c.url;
        EXPECT_EQ(request.GetError(), c.error);
        EXPECT_TRUE(request.GetData().empty()) << c.url;
    }
}

}  // namespace

namespace {

TEST(WebRequestCompletion, AThrowingHandlerDoesNotStrandTheRestOfTheBatch) {
    engine::test::TempFolder folder{"net"};
    const std::string path = folder.Write("a.txt", "a").string();
    engine::LogCapture log;
    WebRequest first(path), second(path);
    auto one = first.Send();
    auto two = second.Send();
    int secondRan = 0;
    // An int is thrown on purpose: catching only std::exception around the handlers would let it
    // through.
    one->AddCompletedHandler([](engine::AsyncOperation&) { throw 7; });
    two->AddCompletedHandler([&](engine::AsyncOperation&) { ++secondRan; });
    EXPECT_NO_THROW({
        ASSERT_TRUE(PollUntilDone(*one));
        ASSERT_TRUE(PollUntilDone(*two));
    });
    // The second handler runs exactly once, and the failure of the first shows up as a single
    // logged exception.
    EXPECT_EQ(secondRan, 1);
    EXPECT_EQ(log.Count(engine::LogLevel::Exception), 1u);
    EXPECT_EQ(second.GetText(), "a");
}

}  // namespace
