#include <gtest/gtest.h>

#include "engine/app/Device.h"
#include "engine/core/Component.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "tests/support/device/DeviceSandbox.h"

namespace engine {
namespace {

// Writes a preference when the application quits, as the hot-fix code's quit handler may.
class QuitWriter : public Component {
public:
    int quits = 0;

protected:
    void OnQuit() override {
        ++quits;
        Device::Current().GetPreferences().SetString("last", "written at quit");
        Device::Current().Quit();  // a second request from inside the quit must not recurse
    }
};

TEST(DeviceQuit, GoesThroughTheFrameLoopBeforeThePreferencesAreSaved) {
    World::Reset();
    test::DeviceSandbox sandbox;
    auto* writer = SceneObject::Create("writer")->AddComponent<QuitWriter>();
    FrameLoop::Step(0.02f);

    LogCapture log;
    Device::Current().Quit();
    EXPECT_TRUE(FrameLoop::IsQuitRequested());
    EXPECT_EQ(writer->quits, 1);
    EXPECT_EQ(Device::Current().GetQuitCount(), 2);
    EXPECT_EQ(sandbox.Reopen().GetPreferences().GetString("last"), "written at quit");
    World::Reset();
}

}  // namespace
}  // namespace engine
