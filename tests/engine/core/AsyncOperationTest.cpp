// Completion handlers of asynchronous operations.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "tests/support/engine/ManualAsyncOperation.h"

namespace engine::test {
namespace {

// Handlers run in the order they were added, and a throw must neither stop the ones behind it nor
// reach the code that finishes the operation.
TEST(AsyncOperation, EveryHandlerRunsOnceEvenWhenOthersThrowAnything) {
    LogCapture log;
    auto operation = std::make_shared<ManualAsyncOperation>();
    std::vector<std::string> ran;
    operation->AddCompletedHandler([&](AsyncOperation&) {
        ran.push_back("a");
        throw 42;  // not a std::exception
    });
    operation->AddCompletedHandler([&](AsyncOperation&) {
        ran.push_back("b");
        throw std::runtime_error("b failed");
    });
    operation->AddCompletedHandler([&](AsyncOperation& done) {
        ran.push_back("c");
        // A handler added while the event runs runs at once, and may throw too.
        done.AddCompletedHandler([&](AsyncOperation&) {
            ran.push_back("late");
            throw "text";
        });
    });
    operation->AddCompletedHandler([&](AsyncOperation&) { ran.push_back("d"); });

    EXPECT_NO_THROW(operation->Finish());
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c", "late", "d"}));
    // The handlers a, b and late threw. Two of those values are not std::exception, so catching
    // only that type would lose them.
    EXPECT_EQ(log.Count(LogLevel::Exception), 3u);
    EXPECT_TRUE(log.Contains(LogLevel::Exception, "b failed"));

    operation->Finish();
    EXPECT_EQ(ran.size(), 5u) << "a second completion must not run handlers again";
    EXPECT_TRUE(operation->IsDone());
    EXPECT_EQ(operation->GetProgress(), 1.0f);
}

// Here the handler runs inside AddCompletedHandler itself, so an escaping exception would hit code
// that was merely registering.
TEST(AsyncOperation, AHandlerAddedAfterCompletionRunsAtOnceAndItsFailureIsLogged) {
    LogCapture log;
    auto operation = std::make_shared<ManualAsyncOperation>();
    operation->Finish();
    int calls = 0;
    EXPECT_NO_THROW(operation->AddCompletedHandler([&](AsyncOperation&) {
        ++calls;
        throw 1;
    }));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(log.Count(LogLevel::Exception), 1u);
}

// Finish must keep the operation alive while handlers drop references to it, and must let go of
// the handlers afterwards.
TEST(AsyncOperation, AHandlerMayDropTheLastOtherReferenceToTheOperation) {
    auto operation = std::make_shared<ManualAsyncOperation>();
    std::weak_ptr<ManualAsyncOperation> watch = operation;
    auto* raw = operation.get();
    int calls = 0;
    // This handler owns the operation that stores it, a cycle that only ends when the operation
    // releases its handlers. If it kept them after completion, the weak pointer below would never
    // expire.
    operation->AddCompletedHandler([&, keep = operation](AsyncOperation&) mutable { ++calls; });
    operation->AddCompletedHandler([&](AsyncOperation&) {
        ++calls;
        operation.reset();
    });
    // Called through the raw pointer because the second handler empties the shared one halfway
    // through the call.
    raw->Finish();
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace engine::test
