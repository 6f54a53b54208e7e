#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <vector>

#include "apps/orn/Play.h"
#include "apps/orn/Serve.h"
#include "engine/sdk/SdkEvents.h"
#include "shell/app/DevelopmentKeys.h"
#include "tests/apps/orn/DemoBuild.h"
#include "tests/support/files/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// Requests for resource files (everything but the version endpoint and the manifest).
int FileRequests(const orn::DevServer& server) {
    int count = 0;
    for (const auto& r : server.Requests())
        if (r.path.rfind("/Version", 0) != 0 && r.path.find("ABFiles.txt") == std::string::npos) ++count;
    return count;
}

class PlayEndToEndTest : public ::testing::Test {
protected:
    orn::PlayOptions Options(const std::string& name) {
        orn::PlayOptions o;
        o.device = folder / "device";
        o.package = demo.package;
        o.untilStarted = true;
        o.answer = orn::DialogAnswer::Confirm;
        o.fps = 240;
        o.timeout = 60;
        o.log = folder / (name + ".log");
        o.out = &console;
        return o;
    }
    // The sample's server folder, served on a free port for the rest of the test.
    orn::DevServer& Serve() {
        orn::ServeOptions serve;
        serve.folder = demo.server;
        serve.port = 0;
        server = std::make_unique<orn::DevServer>(serve);
        server->Start();
        return *server;
    }
    engine::test::TempFolder folder{"play-e2e"};
    orn::test::DemoBuild demo = orn::test::BuildDemo(folder.Path());
    std::ostringstream console;
    std::unique_ptr<orn::DevServer> server;
};

TEST_F(PlayEndToEndTest, TheSampleHotFixCodeRunsThroughItsTypedCalls) {
    orn::DevServer& server = Serve();
    orn::PlayOptions run = Options("typed");
    run.server = server.BaseUrl();
    run.debug = true;      // the hot-fix log lines are shown
    run.afterStart = 480;  // two seconds of frames: the update screen closes, the login starts
    const orn::PlayResult result = orn::Play(run);
    const std::string log = orn::test::ReadTextOrEmpty(*run.log);
    ASSERT_EQ(result.exitCode, 0) << result.reason << "\n" << log;
    // The query with a bound parameter gave the table's rows, and the lobby's outlets took the
    // texts as text widgets (the login that follows waits for the SDK's answer).
    EXPECT_NE(log.find("configuration items:, 8, first:, Wooden Sword"), std::string::npos) << log;
    EXPECT_NE(log.find("Java com.OrnSDK.VamuSDK.Login()"), std::string::npos) << log;
}

TEST_F(PlayEndToEndTest, AFreshDeviceUpdatesFromTheServerAndStartsTheHotFixCodeThenAWarmStartFetchesNothing) {
    orn::DevServer& server = Serve();

    orn::PlayOptions cold = Options("cold");
    cold.server = server.BaseUrl();
    const orn::PlayResult first = orn::Play(cold);
    ASSERT_EQ(first.exitCode, 0) << first.reason << "\n"
                                 << console.str() << orn::test::ReadTextOrEmpty(*cold.log);
    EXPECT_TRUE(first.started);
    const std::string log = orn::test::ReadTextOrEmpty(*cold.log);
    // The hot-fix bundle and its symbols, the configuration database and the manifest bundle.
    EXPECT_NE(log.find("需要更新资源数：4"), std::string::npos) << log;
    // This build trusts the development key (the default): every start says so in the log.
    for (const std::string& warning : Orn::DevelopmentKeyWarnings()) {
        EXPECT_NE(log.find(warning), std::string::npos) << log;
        EXPECT_NE(console.str().find(warning), std::string::npos) << console.str();
    }
    EXPECT_NE(console.str().find("Updating resources"), std::string::npos) << console.str();
    EXPECT_EQ(FileRequests(server), 4);

    // The device's manifest now carries the server's version, and the database was unpacked.
    const std::string manifest = orn::test::ReadTextOrEmpty(folder / "device/data/Android/ABFiles.txt");
    EXPECT_EQ(manifest.rfind("2|", 0), 0u) << manifest;
    EXPECT_TRUE(fs::exists(folder / "device/data/Android/data/ilr/ornhot"));
    EXPECT_GT(fs::file_size(folder / "device/cache/temp"), 0u);

    orn::PlayOptions warm = Options("warm");
    warm.package.reset();  // the installed package stays
    warm.server = server.BaseUrl();
    const orn::PlayResult second = orn::Play(warm);
    ASSERT_EQ(second.exitCode, 0) << second.reason << "\n" << orn::test::ReadTextOrEmpty(*warm.log);
    EXPECT_EQ(FileRequests(server), 4) << "a warm start downloads nothing";
    EXPECT_EQ(orn::test::ReadTextOrEmpty(*warm.log).find("需要更新资源数"), std::string::npos);

    // A warm start with nothing to download changes nothing that must reach the disk, so it waits
    // for no flush: the real program, traced, to its quit.
    const int status = std::system("strace -f -qq -o /dev/null true >/dev/null 2>&1");
    if (status != 0) {
        server.Stop();
        GTEST_SKIP() << "strace is missing (scripts/deps.sh installs it) or may not trace here";
    }
    const fs::path trace = folder / "warm.strace";
    // The leak checker of a sanitizer build cannot work under a tracer; the rest of it can.
    const std::string command =
        "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" strace -f -qq -e "
        "trace=fsync,fdatasync -o '" +
        trace.string() + "' '" + ORN_EXECUTABLE + "' play '" + (folder / "device").string() + "' --server '" +
        server.BaseUrl() + "' --until-started --answer confirm --timeout 60 --log '" +
        (folder / "traced.log").string() + "' > '" + (folder / "traced.out").string() + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0)
        << orn::test::ReadTextOrEmpty(folder / "traced.out") << orn::test::ReadTextOrEmpty(trace);
    EXPECT_EQ(FileRequests(server), 4) << "the traced warm start downloaded something";
    const std::string calls = orn::test::ReadTextOrEmpty(trace);
    EXPECT_EQ(calls.find("fsync"), std::string::npos) << calls;
    EXPECT_EQ(calls.find("fdatasync"), std::string::npos) << calls;
    server.Stop();
}

// The sample as its pictures show it, played by scripted touches: the language toggle switches
// the lobby's texts, Start opens the arena, the stick walks the hero over the gems (the count
// rises), the NPC walks its baked path around the rock, and the recording holds its pictures.
TEST_F(PlayEndToEndTest, TheSampleGameSwitchesLanguageCollectsGemsAndItsNpcWalksItsPath) {
    orn::DevServer& server = Serve();

    orn::PlayOptions o = Options("sample");
    o.server = server.BaseUrl();
    o.fps = 60;      // as the demo plays it
    o.debug = true;  // the game's own log lines
    o.debuggerPort = 0;
    o.sdkAnswers = fs::path(ORN_SOURCE_DIR) / "samples/demo/sdk-answers.json";  // the sign-in answers
    o.touches = fs::path(ORN_SOURCE_DIR) / "samples/demo/touches/arena-portrait.json";
    o.afterStart = 800;  // about 13 s: the hero has walked over two gems and the NPC has arrived
    o.record = folder / "walk.png";
    o.recordFrom = 780;
    o.recordFrames = 12;
    o.recordEvery = 6;
    const orn::PlayResult result = orn::Play(o);
    server.Stop();
    const std::string log = orn::test::ReadTextOrEmpty(*o.log);
    ASSERT_EQ(result.exitCode, 0) << result.reason << "\n" << console.str() << log;
    EXPECT_EQ(result.exceptions, 0) << log;

    EXPECT_NE(log.find("configuration items:, 8, first:, Wooden Sword"), std::string::npos) << log;
    const auto ja = log.find("language:, ja, title:, Orn デモ");
    const auto en = log.find("language:, en, title:, Orn Demo");
    EXPECT_NE(ja, std::string::npos) << log;
    EXPECT_NE(en, std::string::npos) << log;
    EXPECT_LT(ja, en) << "the second tap switched back";
    EXPECT_NE(log.find("start tapped"), std::string::npos) << log;
    const auto one = log.find("picked up, Gem1, gems:, 1");
    const auto two = log.find("picked up, Gem2, gems:, 2");
    ASSERT_NE(one, std::string::npos) << log;
    ASSERT_NE(two, std::string::npos) << log;
    EXPECT_LT(one, two);
    // Each pick-up is an analytics event too, its data table recorded with its values' own types.
    const std::string events = orn::test::ReadTextOrEmpty(o.device / engine::sdk::SdkEvents::FileName());
    EXPECT_NE(events.find(R"("data":{"gem":"Gem1","gems":1,"of":3})"), std::string::npos) << events;

    // The NPC's path bends round the rock (more than a start and an end), and it walked it: its
    // reported places change and it ends near the goal (2, 4.5).
    std::smatch m;
    ASSERT_TRUE(std::regex_search(log, m, std::regex("npc path:, (\\d+), corners, walking:, True"))) << log;
    EXPECT_GE(std::stoi(m[1]), 3) << log;
    std::vector<std::pair<float, float>> places;
    const std::regex at("npc at (-?[0-9.]+) (-?[0-9.]+), (walking|arrived)");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), at); it != std::sregex_iterator(); ++it)
        places.emplace_back(std::stof((*it)[1]), std::stof((*it)[2]));
    ASSERT_GE(places.size(), 3u) << log;
    const auto [lastX, lastZ] = places.back();
    EXPECT_GT(std::hypot(lastX - places.front().first, lastZ - places.front().second), 4.0f) << log;
    EXPECT_LT(std::hypot(lastX - 2.0f, lastZ - 4.5f), 1.5f) << log;

    // The animation: a PNG whose control chunk counts the two pictures taken.
    const std::string png = orn::test::ReadTextOrEmpty(*o.record);
    const auto actl = png.find("acTL");
    ASSERT_NE(actl, std::string::npos);
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(png[actl + 4 + i]); };
    EXPECT_EQ((byte(0) << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3), 2);
}

TEST_F(PlayEndToEndTest, BadDeviceFoldersAndOptionsAreRefusedWithAClearReason) {
    orn::PlayOptions o = Options("bad");
    o.package.reset();
    EXPECT_THROW(
        {
            try {
                orn::Play(o);
            } catch (const std::runtime_error& e) {
                EXPECT_NE(std::string(e.what()).find("has no application package"), std::string::npos)
                    << e.what();
                throw;
            }
        },
        std::runtime_error);
    folder.Write("broken/device.json", "{ not json");
    o = Options("bad");
    o.device = folder / "broken";
    try {
        orn::Play(o);
        ADD_FAILURE() << "a malformed profile was accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("device.json"), std::string::npos) << e.what();
    }
    o = Options("bad");
    o.lang = "fr";
    EXPECT_THROW(orn::Play(o), std::runtime_error);
}

TEST_F(PlayEndToEndTest, AServerThatCannotBeReachedEndsInTheRetryDialogAndANonZeroResultWithoutAnswers) {
    orn::PlayOptions o = Options("offline");
    o.server = "http://127.0.0.1:9/";   // discard port: nothing listens
    o.answer = orn::DialogAnswer::Ask;  // no terminal: a dialog cannot be answered
    const orn::PlayResult result = orn::Play(o);
    EXPECT_NE(result.exitCode, 0);
    EXPECT_FALSE(result.started);
    EXPECT_NE(result.reason.find("--answer"), std::string::npos) << result.reason;
    EXPECT_NE(console.str().find("dialog:"), std::string::npos) << console.str();
}

}  // namespace
