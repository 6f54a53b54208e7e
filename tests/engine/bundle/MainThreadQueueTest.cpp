#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/bundle/detail/Workers.h"
#include "engine/core/Log.h"
#include "tests/support/engine/EngineFixture.h"

namespace {

class MainThreadQueueTest : public engine::test::EngineTest {};

// A continuation or poller that throws something that is no std::exception ends alone: the ones
// behind it in the same frame still run.
TEST_F(MainThreadQueueTest, AnythingThrownEndsOnlyItsOwnContinuationOrPoller) {
    engine::detail::EnsureMainThreadHook();
    std::vector<std::string> ran;
    engine::detail::PostToMainThread([] { throw 42; });
    engine::detail::PostToMainThread([&] { ran.push_back("continuation"); });
    engine::detail::AddMainThreadPoller([]() -> bool { throw "poller"; });
    engine::detail::AddMainThreadPoller([&] {
        ran.push_back("poller");
        return false;
    });
    engine::LogCapture log;
    StepFrames(1);
    EXPECT_EQ(ran, (std::vector<std::string>{"continuation", "poller"}));
    EXPECT_EQ(log.Count(engine::LogLevel::Exception), 2u);
}

}  // namespace
