/*
 * Runs the coroutine MD5Utils::MD5FileURL against a local HTTP server and a plain file, comparing
 * the fetched bytes with an expected digest. Check starts it as a root task and then steps engine
 * frames, since the request makes progress while frames run. The log capture and the server's
 * request count show what happened besides the answer.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include <unistd.h>

#include "engine/core/Log.h"
#include "shell/tasks/Tasks.h"
#include "shell/update/codec/MD5Utils.h"
#include "tests/support/engine/EngineFixture.h"
#include "tests/support/files/TempFolder.h"
#include "tests/support/http/HttpTestServer.h"

namespace Orn {
namespace {

using Tasks::CTask;

class Md5FileUrlTest : public engine::test::EngineTest {
protected:
    void SetUp() override {
        // The engine comes up first; the task manager is created on top of it and must exist
        // before Check runs a task.
        EngineTest::SetUp();
        CTaskMgr::Create();
        server.SetBody("/res/a.bin", "hello bytes");
    }

    // Runs MD5FileURL as a root task and steps frames until it has an answer.
    std::optional<bool> Check(std::string url, std::string md5) {
        std::optional<bool> answer;
        // Kept in a named variable because the coroutine reaches its captures through the lambda
        // object, also after Run has returned.
        auto body = [&]() -> CTask<> { answer = co_await MD5Utils::MD5FileURL(url, md5); };
        Tasks::CTaskExtension::Run(body());
        // Stops at the first answer and gives up after 500 frames. The short sleep gives the
        // server time to reply between frames.
        for (int i = 0; i < 500 && !answer; ++i) {
            StepFrames(1);
            if (!answer) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Empty when no answer came in time, which the tests can tell apart from an answer of
        // false.
        return answer;
    }

    engine::test::HttpTestServer server;
    engine::LogCapture log;
    const std::string digest = MD5Utils::MD5(std::string_view("hello bytes"));
};

TEST_F(Md5FileUrlTest, TrueOnlyWhenDownloadedBytesMatchExactly) {
    EXPECT_EQ(Check(server.Url("/res/a.bin"), digest), std::optional<bool>(true));
    std::string upper = digest;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(Check(server.Url("/res/a.bin"), upper), std::optional<bool>(false))
        << "comparison is case-sensitive";
    // Covers both requests: a digest that does not match gives false but is not logged as an
    // error.
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
}

TEST_F(Md5FileUrlTest, FailedRequestGivesFalseAndOneErrorLineWithoutRetry) {
    const std::string url = server.Url("/res/missing.bin");
    EXPECT_EQ(Check(url, digest), std::optional<bool>(false));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, " URL:" + url));
    // A count of exactly one shows that the failed request was not repeated.
    EXPECT_EQ(server.RequestCount("/res/missing.bin"), 1u);
}

TEST_F(Md5FileUrlTest, ReadsPlainPathsToo) {
    engine::test::TempFolder folder{"md5fileurl"};
    const auto file = folder.Write("file.bin", "hello bytes");
    // The path has no URL scheme in front and is still read.
    EXPECT_EQ(Check(file.string(), digest), std::optional<bool>(true));
}

}  // namespace
}  // namespace Orn
