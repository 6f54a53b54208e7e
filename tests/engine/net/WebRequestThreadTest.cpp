// Transfers run on the network thread: bytes move while the main thread does not poll, and what
// the main thread sees changes only at a poll; an abort takes the transfer back at once, whatever
// the network thread was doing with it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "engine/core/WholeFile.h"
#include "engine/net/WebRequest.h"
#include "engine/net/WebRequestSendOperation.h"
#include "tests/engine/net/NetTestSupport.h"
#include "tests/support/files/TempFolder.h"
#include "tests/support/http/HttpTestServer.h"

namespace {

using engine::AsyncOperation;
using engine::WebRequest;
using engine::test::HttpTestServer;
using engine::test::PollUntilDone;
using namespace std::chrono_literals;

std::string Pattern(std::size_t size, unsigned seed = 0) {
    std::string body(size, '\0');
    for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>((i * 131 + 7 + seed) % 251);
    return body;
}

std::uintmax_t SizeOf(const std::filesystem::path& file) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    return error ? 0 : size;
}

class WebRequestThread : public ::testing::Test {
protected:
    void SetUp() override { pendingBefore = WebRequest::PendingCount(); }
    void TearDown() override { EXPECT_EQ(WebRequest::PendingCount(), pendingBefore); }
    std::size_t pendingBefore = 0;
    HttpTestServer server;
    engine::test::TempFolder folder{"net-thread"};
};

// Far more than the socket buffers hold: without a reader between the polls the server could not
// get rid of it.
TEST_F(WebRequestThread, ABodyArrivesWithoutPollsAndIsShownOnlyAtThePoll) {
    const std::string body = Pattern(24u << 20);
    server.SetBody("/big.bin", body);
    const std::filesystem::path file = folder.Path() / "big.part";
    WebRequest request(server.Url("big.bin"));
    request.SetDownloadFile(file);
    auto operation = request.Send();
    // What the network thread reads cannot change under it.
    EXPECT_THROW(request.SetMaxBytes(1), std::logic_error);
    EXPECT_THROW(request.SetDownloadFile(folder.Path() / "other.part"), std::logic_error);

    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (SizeOf(file) + (64u << 10) < body.size() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(2ms);
    ASSERT_GE(SizeOf(file) + (64u << 10), body.size()) << "the body did not arrive without polls";
    EXPECT_EQ(request.GetContentBytes(), 0u) << "seen before any poll took it in";
    EXPECT_EQ(request.GetDownloadProgress(), 0.0f);
    EXPECT_FALSE(operation->IsDone());

    ASSERT_TRUE(PollUntilDone(*operation));
    EXPECT_EQ(request.GetError(), "");
    EXPECT_EQ(request.GetContentBytes(), body.size());
    EXPECT_EQ(engine::ReadWholeFile(file), body);
}

// Aborted (or destroyed) right after the send, while the body streams, and after the network thread
// has long finished: without a poll in between the abort always wins, exactly one completion is
// raised, and the file is not touched once the abort has returned.
TEST_F(WebRequestThread, AbortsTakeTheTransferBackWhateverTheNetworkThreadDid) {
    constexpr std::size_t size = 256u << 10;
    server.SetBody("/a.bin", Pattern(size));
    const std::chrono::microseconds waits[] = {0us, 50us, 300us, 1000us, 5000us, 30000us};
    int round = 0;
    for (const auto wait : waits) {
        for (const bool destroy : {false, true}) {
            for (int repeat = 0; repeat < 8; ++repeat, ++round) {
                SCOPED_TRACE("wait " + std::to_string(wait.count()) + " us, " +
                             (destroy ? "destroyed" : "aborted") + ", round " + std::to_string(round));
                const std::filesystem::path file = folder.Path() / ("a" + std::to_string(round) + ".part");
                auto request = WebRequest::Get(server.Url("a.bin"));
                request->SetDownloadFile(file);
                auto operation = request->Send();
                int raised = 0;
                operation->AddCompletedHandler([&](AsyncOperation&) { ++raised; });
                std::this_thread::sleep_for(wait);
                if (destroy) {
                    request.reset();
                } else {
                    request->Abort();
                    EXPECT_EQ(request->GetError(), "Request aborted");
                    EXPECT_EQ(request->GetFailure(), WebRequest::Failure::Aborted);
                }
                const std::uintmax_t sizeAtAbort = SizeOf(file);
                ASSERT_TRUE(PollUntilDone(*operation));
                std::this_thread::sleep_for(1ms);
                WebRequest::Poll();
                EXPECT_EQ(raised, 1);
                EXPECT_EQ(SizeOf(file), sizeAtAbort) << "written after the abort returned";
                if (!destroy) {
                    EXPECT_EQ(request->GetError(), "Request aborted");
                }
            }
        }
    }
}

// Many transfers at once finish in the order the network thread ends them, each with its own body.
TEST_F(WebRequestThread, ManyConcurrentTransfersEachGetTheirOwnBody) {
    constexpr int count = 64;
    std::vector<std::unique_ptr<WebRequest>> requests;
    std::vector<std::shared_ptr<engine::WebRequestSendOperation>> operations;
    for (int i = 0; i < count; ++i) {
        server.SetBody("/f" + std::to_string(i), Pattern(1000 + 997 * i, i));
        requests.push_back(WebRequest::Get(server.Url("f" + std::to_string(i))));
        operations.push_back(requests.back()->Send());
    }
    for (int i = 0; i < count; ++i) {
        ASSERT_TRUE(PollUntilDone(*operations[i])) << i;
        EXPECT_EQ(requests[i]->GetError(), "") << i;
        EXPECT_EQ(requests[i]->GetText(), Pattern(1000 + 997 * i, i)) << i;
    }
}

}  // namespace
