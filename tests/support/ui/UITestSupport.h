#pragma once
// A device with the shell's built-in update-screen resources installed, a task manager, and the UI
// canvas object "UICanvas" (canvas, scaler, CanvasAdaptive) with an initialised UI manager, on the
// manual clock. The UI root is a plain stretched node made in code, with the layers the test names,
// so that suites need no resource bundles.
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/app/DeviceProfile.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/RectNode.h"
#include "tests/support/device/DeviceSandbox.h"
#include "tests/support/engine/EngineFixture.h"
#include "tests/support/shell/SettingsSnapshot.h"

namespace Orn::test {

// The repository folder whose files ship as the package's built-in resources.
std::filesystem::path BuiltInResourcesSource();
// Copies them into the current device's "package/Resources".
void InstallBuiltInResources(const engine::testing::DeviceSandbox& sandbox);

class UITest : public engine::test::EngineTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens a device with that profile (resources installed) and builds the canvas and managers.
    // Called by SetUp with a default portrait 1080 x 1920 profile; call again to change it.
    void StartDevice(const engine::DeviceProfile& profile);
    // A stretched root under the canvas with active layers of these names, installed as UIRoot
    // and padded as InitializeUIRoot does.
    engine::ui::RectNode& InstallRoot(std::initializer_list<std::string> layers);
    // An active child rect node.
    static engine::ui::RectNode& AddRect(engine::Node& parent, const std::string& name);

    std::unique_ptr<engine::testing::DeviceSandbox> sandbox;
    std::unique_ptr<SettingsSnapshot> settings;
    engine::SceneObject* canvasObject = nullptr;
    engine::LogCapture log;
};

}  // namespace Orn::test
