/*
 * Checks that quitting requests the frame loop's end with or without an open device. With one, the
 * quit is also counted there and preferences are kept.
 */
#include <gtest/gtest.h>

#include "engine/core/FrameLoop.h"
#include "shell/util/Utils.h"
#include "tests/support/device/DeviceSandbox.h"
#include "tests/support/engine/EngineFixture.h"

namespace Orn {
namespace {

class UtilsTest : public engine::test::EngineTest {};

TEST_F(UtilsTest, ApplicationQuitGoesThroughTheDeviceAndSavesPreferences) {
    engine::test::DeviceSandbox sandbox;
    sandbox.GetDevice().GetPreferences().SetInt("ELangType", 3);
    Utils::ApplicationQuit();
    EXPECT_TRUE(engine::FrameLoop::IsQuitRequested());
    EXPECT_EQ(sandbox.GetDevice().GetQuitCount(), 1);
    // Reading through a reopened device shows that the value outlived the first one.
    EXPECT_EQ(sandbox.Reopen().GetPreferences().GetInt("ELangType"), 3);
}

TEST_F(UtilsTest, ApplicationQuitWithoutDeviceStillQuits) {
    Utils::ApplicationQuit();
    EXPECT_TRUE(engine::FrameLoop::IsQuitRequested());
}

}  // namespace
}  // namespace Orn
