// The walk of the README that `orn new` writes, with the real program: a new game packed, served
// and played to its Start (the scripted tap loads the level), changed, shipped as release 2 and
// played again on the same device, which fetches only the change.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/bundle/Texture.h"
#include "engine/core/WholeFile.h"
#include "tests/apps/orn/OrnProcess.h"
#include "tests/support/files/TempFolder.h"

namespace orn {
namespace {

namespace fs = std::filesystem;
using test::RunOrn;

// The test drives the real program through RunOrn and a ServeProcess in a fixed order, and later
// steps build on files that earlier ones left in the temporary game folder. Every pack shares the
// flags in kPackRelease, whose trailing space lets callers append more. The server child keeps
// reading build/server while release 2 is packed into it, so no restart is needed. Both plays use
// the device folder build/device, so the second starts from what the first one stored. Results are
// read from exit statuses, captured output, play.log, the screenshot and the server's log.
constexpr const char* kPackRelease =
    "pack content --tables tables --hotfix hotfix --signing-key keys/dev-signing-key.pem --hotfix-symbols "
    "--version-record Version.json ";

// Changes the first occurrence only. When the text is absent, the ASSERT leaves just this helper:
// the file stays as it was, and the calling test goes on with a failure recorded.
void Replace(const fs::path& file, const std::string& from, const std::string& to) {
    std::string text = test::ReadTextOrEmpty(file);
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from << " is not in " << file;
    text.replace(at, from.size(), to);
    std::ofstream(file, std::ios::binary) << text;
}

TEST(NewGameWalkTest, PackServePlayChangeShipReleaseTwoAndPlayAgain) {
    // Declared before the server process and so destroyed after it: by then the child has been
    // stopped and waited for.
    engine::test::TempFolder folder{"newgame"};
    const fs::path game = folder.Path() / "mygame";
    const test::Ran created = RunOrn("new mygame", folder.Path());
    ASSERT_EQ(created.status, 0) << created.output;
    ASSERT_TRUE(fs::exists(game / "README.md"));

    const test::Ran packed =
        RunOrn(std::string(kPackRelease) +
                   "--res-version 1 --streaming-assets package/StreamingAssets --server build/server",
               game);
    ASSERT_EQ(packed.status, 0) << packed.output;
    // RunOrn captures stderr together with stdout, so the word in either stream fails the step.
    EXPECT_EQ(packed.output.find("warning"), std::string::npos) << packed.output;

    // The child picks its own port, and Url() stays empty when no address shows up in its log
    // within 200 polls of 25 ms, about 5 seconds.
    test::ServeProcess serve(game / "build/server", folder.Path() / "serve.log");
    ASSERT_FALSE(serve.Url().empty()) << serve.Log();
    // Leaves out --package, which only the first run adds; the second has to manage with what is
    // already on the device.
    const std::string play = "play build/device --server " + serve.Url() +
                             " --until-started --after-start 150 --touches touches/tap-play.json "
                             "--log build/play.log --timeout 90 --fail-on-exception";
    const test::Ran first =
        RunOrn(play + " --package package --screenshot build/home.png --touch-marks", game);
    ASSERT_EQ(first.status, 0) << first.output << test::ReadTextOrEmpty(game / "build/play.log");
    EXPECT_NE(first.output.find("hit UICanvas/UIRoot/UIMain/Home/Play"), std::string::npos) << first.output;
    std::string log = test::ReadTextOrEmpty(game / "build/play.log");
    EXPECT_NE(log.find("home shown: Hello from release 1"), std::string::npos) << log;
    EXPECT_NE(log.find("level loaded: Garden"), std::string::npos) << log;
    // The tap's ring: (540, 960) from the lower-left corner is row 1920 - 1 - 960 from the top.
    const auto png = engine::ReadWholeFileBytes(game / "build/home.png");
    const auto picture = engine::Texture::FromPng("home", png);
    ASSERT_EQ(picture->GetWidth(), 1080);
    // Rows in the picture run from the top and each pixel takes 4 bytes. For (562, 960) the row is
    // 1919 - 960 = 959, so i = (959 * 1080 + 562) * 4 = 4145128. Three bytes are returned, leaving
    // alpha out of the comparison.
    const auto pixel = [&](int x, int yFromBottom) {
        const std::size_t i =
            (static_cast<std::size_t>(1919 - yFromBottom) * 1080 + static_cast<std::size_t>(x)) * 4;
        return std::vector<std::uint8_t>(picture->GetPixels().begin() + static_cast<std::ptrdiff_t>(i),
                                         picture->GetPixels().begin() + static_cast<std::ptrdiff_t>(i) + 3);
    };
    // Two samples on the tap's row tell a ring from a filled disc: 22 pixels to the right must
    // have the mark's colour, 12 pixels must not.
    EXPECT_EQ(pixel(540 + 22, 960), (std::vector<std::uint8_t>{255, 0, 200})) << "the ring right of the tap";
    EXPECT_NE(pixel(540 + 12, 960), (std::vector<std::uint8_t>{255, 0, 200})) << "inside the ring";

    Replace(game / "tables/Settings.json", "Hello from release 1", "Hello from release 2");
    // The same version again is refused: devices that have it would never fetch the change.
    const test::Ran sameVersion =
        RunOrn(std::string(kPackRelease) + "--res-version 1 --server build/server", game);
    EXPECT_NE(sameVersion.status, 0);
    EXPECT_NE(sameVersion.output.find("already holds resource version 1 with other content (Config differs)"),
              std::string::npos)
        << sameVersion.output;
    const test::Ran shipped =
        RunOrn(std::string(kPackRelease) + "--res-version 2 --server build/server", game);
    ASSERT_EQ(shipped.status, 0) << shipped.output;

    // Remembers the log's length so that substr(served) later holds just the requests of the
    // second play.
    const std::size_t served = serve.Log().size();
    // This time a second tap presses the bare background as well.
    std::ofstream(game / "touches/tap-twice.json")
        << R"({"gestures": [{"type": "tap", "at": 1.0, "position": [540, 960]},
                            {"type": "tap", "at": 1.4, "position": [100, 100]}]})";
    std::string again = play;
    // 21 is the length of "touches/tap-play.json", so exactly that path is swapped and the flags
    // after it stay in place.
    again.replace(again.find("touches/tap-play.json"), 21, "touches/tap-twice.json");
    const test::Ran second = RunOrn(again, game);
    ASSERT_EQ(second.status, 0) << second.output;
    EXPECT_NE(second.output.find("touch 2 (finger 0) at (100, 100) px from the lower left: hit nothing"),
              std::string::npos)
        << second.output;
    log = test::ReadTextOrEmpty(game / "build/play.log");
    EXPECT_NE(log.find("home shown: Hello from release 2"), std::string::npos) << log;
    EXPECT_NE(log.find("level loaded: Garden"), std::string::npos) << log;
    // Only the changed file travelled.
    const std::string requests = serve.Log().substr(served);
    // The negative checks carry the point: the edit touched a table alone, so Config is fetched
    // while the screen bundles and the script chunks are not.
    EXPECT_NE(requests.find("GET /Config 200"), std::string::npos) << requests;
    EXPECT_EQ(requests.find("GET /ui/"), std::string::npos) << requests;
    EXPECT_EQ(requests.find("GET /data/ilr/"), std::string::npos) << requests;
}

}  // namespace
}  // namespace orn
