/*
 * Builds and tears down a complete shell UI environment around each test. SetUp saves the settings
 * and then starts a device, which installs the resources and creates the task manager, the canvas
 * and the UI manager in turn. Much of this state is global, so both StartDevice and TearDown clear
 * singletons, tweens, texts and cached sprites. InstallRoot needs a started device, since it fills
 * the UI manager's layer list directly.
 */
#include "tests/support/ui/UITestSupport.h"

#include "engine/core/World.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/SpriteRef.h"
#include "shell/tasks/CTaskMgr.h"
#include "shell/ui/CanvasAdaptive.h"
#include "shell/ui/Registration.h"
#include "shell/ui/UIMgr.h"
#include "shell/update/VersionCheckUI.h"
#include "shell/update/texts/VerCheckLang.h"

namespace Orn::test {

namespace fs = std::filesystem;

fs::path BuiltInResourcesSource() {
    return fs::path(ORN_SOURCE_DIR) / "shell" / "update" / "resources";
}

void InstallBuiltInResources(const engine::testing::DeviceSandbox& sandbox) {
    const fs::path target = sandbox.Root() / "package" / "Resources";
    fs::create_directories(target);
    for (const auto& entry : fs::recursive_directory_iterator(BuiltInResourcesSource())) {
        // Python scripts in the source folder are skipped, so they do not reach the device.
        if (!entry.is_regular_file() || entry.path().extension() == ".py") continue;
        // Keeps the subfolder layout: a source file "texts/a.txt" lands in
        // "package/Resources/texts/a.txt".
        const fs::path relative = fs::relative(entry.path(), BuiltInResourcesSource());
        fs::create_directories((target / relative).parent_path());
        fs::copy_file(entry.path(), target / relative, fs::copy_options::overwrite_existing);
    }
}

void UITest::SetUp() {
    EngineTest::SetUp();
    // Taken before the component registration and device start, so that settings changed by either
    // are also restored.
    settings = std::make_unique<SettingsSnapshot>();
    VersionCheckUI::RegisterComponent();
    StartDevice({});
}

void UITest::TearDown() {
    engine::tween::Tweens::KillAll();
    if (UIMgr::I) UIMgr::I = nullptr;
    if (CTaskMgr::I) CTaskMgr::I->StopAll();
    EngineTest::TearDown();
    VerCheckLang::Unload();
    engine::ui::SpriteAtlases::ClearCache();
    sandbox.reset();
    // Restored last, so nothing torn down above can change a setting after it has been put back.
    settings.reset();
}

// Drops everything from the previous device first, which lets a test call it again in mid-run.
// Pointers to nodes obtained before the call must not be used afterwards.
void UITest::StartDevice(const engine::DeviceProfile& profile) {
    engine::tween::Tweens::KillAll();
    engine::World::Reset();
    UIMgr::I = nullptr;
    VerCheckLang::Unload();
    engine::ui::SpriteAtlases::ClearCache();
    // Destroys the old sandbox before the new one is constructed; assigning alone would build the
    // new one while the old still existed.
    sandbox.reset();
    sandbox = std::make_unique<engine::testing::DeviceSandbox>(profile);
    InstallBuiltInResources(*sandbox);
    CTaskMgr::Create();
    canvasObject = engine::SceneObject::Create("UICanvas");
    canvasObject->AddComponent<engine::ui::RectNode>();
    canvasObject->AddComponent<engine::ui::CanvasScaler>();
    canvasObject->AddComponent<engine::ui::Canvas>();
    canvasObject->AddComponent<CanvasAdaptive>();
    UIMgr::Create()->Initialize();
}

engine::ui::RectNode& UITest::AddRect(engine::Node& parent, const std::string& name) {
    engine::SceneObject* object = engine::SceneObject::Create(name, &parent);
    auto* rect = object->AddComponent<engine::ui::RectNode>();
    // Anchors at opposite corners with zero offsets make the node fill its parent and follow its
    // size.
    rect->SetAnchorMin({0, 0});
    rect->SetAnchorMax({1, 1});
    rect->SetOffsetMin({0, 0});
    rect->SetOffsetMax({0, 0});
    return *rect;
}

engine::ui::RectNode& UITest::InstallRoot(std::initializer_list<std::string> layers) {
    UIMgr& ui = *UIMgr::I;
    engine::ui::RectNode& root = AddRect(canvasObject->GetNode(), "UIRoot");
    for (const std::string& name : layers) ui._uiNodeList.emplace(name, &AddRect(root.GetNode(), name));
    // Set before the padding call, which takes no argument and so has to find the root through the
    // manager.
    ui.UIRoot = &root;
    ui.SetNodePadding();
    return root;
}

}  // namespace Orn::test

// Fontconfig keeps its font caches for the life of the process and frees them only in FcFini,
// which is unsafe while pango may still use them; leak checks of sanitizer builds skip them. Every
// suite that draws the update screen links this file through UITest.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
