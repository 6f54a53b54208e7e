/*
 * Checks when a request's completion event is raised, and what happens when requests are aborted,
 * destroyed or sent from inside handlers. Send only starts the work; handlers run later, from a
 * poll or from the frame loop that polls on its own. The operation is shared and can outlive its
 * request, in which case it reports a null request. Polling is static and drives all pending
 * requests at once, so the fixture compares the pending count before and after each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/FrameLoop.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/net/WebRequest.h"
#include "engine/net/WebRequestSendOperation.h"
#include "tests/engine/net/NetTestSupport.h"
#include "tests/support/http/HttpTestServer.h"

namespace {

using engine::AsyncOperation;
using engine::WebRequest;
using engine::WebRequestSendOperation;
using engine::test::HttpFault;
using engine::test::HttpTestServer;
using engine::test::PollUntilDone;

class WebRequestLifecycle : public ::testing::Test {
protected:
    // The count is compared with its value at the start and not with zero, so the check covers
    // just what this test added.
    void SetUp() override { pendingBefore = WebRequest::PendingCount(); }
    void TearDown() override {
        // Nothing a test started may stay registered with the shared multi handle.
        EXPECT_EQ(WebRequest::PendingCount(), pendingBefore);
    }
    std::size_t pendingBefore = 0;
    HttpTestServer server;
    engine::test::TempFolder folder{"net"};
};

TEST_F(WebRequestLifecycle, CompletionIsRaisedOnceAndOnlyFromThePoll) {
    server.SetBody("/a", "A");
    WebRequest http(server.Url("a"));
    WebRequest file(folder.Write("f", "F").string());
    WebRequest missing((folder.Path() / "nope").string());

    std::vector<std::string> events;
    std::vector<std::shared_ptr<WebRequestSendOperation>> operations;
    for (WebRequest* request : {&http, &file, &missing}) {
        auto operation = request->Send();
        // The raw pointer avoids a cycle: a shared pointer stored in the operation's own handler
        // would keep the operation alive through itself.
        operation->AddCompletedHandler([&events, raw = operation.get()](AsyncOperation& done) {
            EXPECT_EQ(&done, raw) << "the event passes the operation itself";
            EXPECT_TRUE(raw->GetRequest()->IsDone()) << "the request reads as done inside its event";
            events.push_back(raw->GetRequest()->GetUrl());
        });
        operations.push_back(operation);
    }
    EXPECT_TRUE(events.empty()) << "Send must not raise the event, not even for a file read";

    // Polling for one operation also advances the others, so the three events may come in any
    // order; that is why both lists are sorted before they are compared.
    for (auto& operation : operations) ASSERT_TRUE(PollUntilDone(*operation));
    // Extra polls after completion would expose an event raised twice, as a fourth entry in the
    // list.
    for (int i = 0; i < 5; ++i) WebRequest::Poll();
    std::sort(events.begin(), events.end());
    std::vector<std::string> expected{http.GetUrl(), file.GetUrl(), missing.GetUrl()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(events, expected);
}

TEST_F(WebRequestLifecycle, SendingTwiceIsRefused) {
    WebRequest request(folder.Write("x", "x").string());
    auto operation = request.Send();
    EXPECT_THROW(request.Send(), std::logic_error);
    ASSERT_TRUE(PollUntilDone(*operation));
    // The refusal holds after completion too: a request object is good for one send.
    EXPECT_THROW(request.Send(), std::logic_error);
}

TEST_F(WebRequestLifecycle, AbortEndsARunningRequestAtTheNextPoll) {
    server.SetBody("/stall", "never");
    server.AddFault("/stall", HttpFault{.delay = std::chrono::seconds(60)});
    WebRequest request(server.Url("stall"));
    auto operation = request.Send();
    int raised = 0;
    operation->AddCompletedHandler([&](AsyncOperation&) { ++raised; });
    // A few polls get the transfer going, so the abort meets a running request and not one that
    // has just been queued.
    for (int i = 0; i < 5; ++i) WebRequest::Poll();

    request.Abort();
    // Abort sets the error text at once, but the event waits for the next poll, so handlers do not
    // run inside the caller's Abort.
    EXPECT_EQ(raised, 0);
    EXPECT_EQ(request.GetError(), "Request aborted");
    WebRequest::Poll();
    EXPECT_EQ(raised, 1);
    EXPECT_TRUE(request.IsDone());
    request.Abort();  // after the end: nothing happens
    WebRequest::Poll();
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(request.GetError(), "Request aborted");
}

TEST_F(WebRequestLifecycle, DestroyingARequestInFlightStillCompletesItsOperation) {
    server.SetBody("/stall", "never");
    server.AddFault("/stall", HttpFault{.delay = std::chrono::seconds(60)});
    server.SetBody("/big", std::string(1 << 20, 'b'));
    // 1 MiB in chunks of 4096 bytes is 256 chunks, and at 5 ms each that takes over a second. The
    // 20 short polls below therefore end while the body is still arriving.
    server.AddFault("/big", HttpFault{.chunkSize = 4096, .chunkDelay = std::chrono::milliseconds(5)});

    for (const char* path : {"stall", "big"}) {
        auto request = WebRequest::Get(server.Url(path));
        auto operation = request->Send();
        bool sawNoRequest = false;
        operation->AddCompletedHandler([&](AsyncOperation& done) {
            // The handler gets the base type and casts it back. By then the request is gone, so
            // the operation must return null and not a dangling pointer.
            sawNoRequest = static_cast<WebRequestSendOperation&>(done).GetRequest() == nullptr;
        });
        for (int i = 0; i < 20; ++i) {
            WebRequest::Poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_FALSE(operation->IsDone()) << path;
        // Only the request dies here. The operation is held separately, stays unfinished for now
        // and completes at the next poll, so code waiting on it does not wait forever.
        request.reset();
        EXPECT_FALSE(operation->IsDone()) << path;
        WebRequest::Poll();
        EXPECT_TRUE(operation->IsDone()) << path;
        EXPECT_TRUE(sawNoRequest) << path;
    }
}

TEST_F(WebRequestLifecycle, HandlersMaySendAndDestroyRequestsWhileEventsAreRaised) {
    auto first = WebRequest::Get(folder.Write("1", "one").string());
    auto second = WebRequest::Get(folder.Write("2", "two").string());
    auto third = WebRequest::Get(folder.Write("3", "three").string());
    std::shared_ptr<WebRequestSendOperation> thirdOperation;
    std::vector<std::string> order;

    auto firstOperation = first->Send();
    auto secondOperation = second->Send();
    // In one pass this handler destroys a request whose event is still due, sends a new one and
    // polls again. The pass must cope with its set of requests changing under it.
    firstOperation->AddCompletedHandler([&](AsyncOperation&) {
        order.push_back("first");
        second.reset();  // its event is due in this same pass
        thirdOperation = third->Send();
        thirdOperation->AddCompletedHandler([&](AsyncOperation&) { order.push_back("third"); });
        WebRequest::Poll();  // nested: must not raise anything
    });
    secondOperation->AddCompletedHandler([&](AsyncOperation& done) {
        EXPECT_EQ(static_cast<WebRequestSendOperation&>(done).GetRequest(), nullptr);
        order.push_back("second");
    });

    // The first pass raises "first" and "second", the latter with a null request. The third
    // request was sent during that pass, so its event comes with the next poll.
    WebRequest::Poll();
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
    WebRequest::Poll();
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_EQ(third->GetText(), "three");
}

TEST_F(WebRequestLifecycle, AThrowingHandlerDoesNotStopOtherCompletions) {
    engine::LogCapture capture;
    WebRequest a(folder.Write("a", "a").string());
    WebRequest b(folder.Write("b", "b").string());
    // The returned operation is not kept here, so it has to stay alive without the caller until
    // its event has been raised.
    a.Send()->AddCompletedHandler([](AsyncOperation&) { throw std::runtime_error("handler failed"); });
    bool bDone = false;
    b.Send()->AddCompletedHandler([&](AsyncOperation&) { bDone = true; });
    WebRequest::Poll();
    EXPECT_TRUE(bDone);
    EXPECT_TRUE(capture.Contains(engine::LogLevel::Exception, "handler failed"));
}

TEST_F(WebRequestLifecycle, TheFrameLoopDrivesRequestsInItsEarlyPhase) {
    // The world is reset before and after so that frame steps here do not run objects left by
    // another test, nor leave any behind.
    engine::World::Reset();
    server.SetBody("/framed", "by the frame loop");
    WebRequest request(server.Url("framed"));
    auto operation = request.Send();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!operation->IsDone() && std::chrono::steady_clock::now() < deadline) {
        // There is no explicit poll in this loop: the request can finish only if the frame step
        // does the polling.
        engine::FrameLoop::Step(1.0f / 60.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(operation->IsDone());
    EXPECT_EQ(request.GetText(), "by the frame loop");
    engine::World::Reset();
}

}  // namespace
