// Runs lua/shell.lua against the shell's registrations as the boot makes them, with a screen of
// outlets, a joystick, a configuration database and the asset and task managers.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/script/Domain.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "shell/app/boot/AppBindings.h"
#include "shell/assets/AssetbundleMgr.h"
#include "shell/config/SQLiteConnection.h"
#include "shell/script/bindings/AppILRRegister.h"
#include "shell/tasks/CTaskMgr.h"
#include "shell/ui/JoystickComponent.h"
#include "shell/ui/UIOutlet.h"
#include "tests/support/engine/EngineFixture.h"
#include "tests/support/engine/LuaRaises.h"
#include "tests/support/files/TempFolder.h"

namespace {

class ShellSurfaceTest : public engine::test::EngineTest {};

TEST_F(ShellSurfaceTest, ScriptPasses) {
    engine::LogCapture log;
    // Both managers exist before the script runs, since it uses them through their Lua classes.
    Orn::CTaskMgr::Create();
    Orn::AssetbundleMgr::Create();

    engine::SceneObject* screen = engine::SceneObject::Create("Screen");
    auto* outlet = screen->AddComponent<UIOutlet>();
    auto* play = engine::SceneObject::Create("Play", &screen->GetNode())->AddComponent<engine::ui::Button>();
    auto* title = engine::SceneObject::Create("Title", &screen->GetNode())->AddComponent<engine::ui::Text>();
    title->SetText("Arena");
    // An outlet entry ties a name and a type name to a component, and the script reaches the
    // children through these entries.
    outlet->OutletInfos = {{"Play", "Button", play}, {"Title", "Text", title}};
    auto* stick = engine::SceneObject::Create("Stick")->AddComponent<JoystickComponent>();
    stick->touchedAxis = {50.0f, 0.0f};

    // Declared before the domain, so it is destroyed after it: the connection held by the domain
    // is closed before the folder goes away.
    engine::test::TempFolder folder{"shell-surface"};
    const std::string file = (folder.Path() / "config.db").string();
    {
        // The writing connection lives in its own scope and is closed before the file is opened
        // again as read-only. The price column is real, so SQLite stores the 3 of the last row as
        // 3.0.
        Orn::SQLiteConnection build(file, Orn::SQLiteOpenFlags::ReadWrite | Orn::SQLiteOpenFlags::Create);
        build.CreateCommand("create table item (id integer, name text, price real)").ExecuteNonQuery();
        build.CreateCommand("insert into item values (1, 'Sword', 1.5), (2, 'Bow', 2.5), (3, 'Axe', 3)")
            .ExecuteNonQuery();
    }

    engine::script::Domain domain;
    AppILRRegister().InitInterpreter(domain);
    OrnApp::BindApplication(domain);
    // Handed over as a shared_ptr, so the Lua global keeps the connection open for as long as the
    // domain holds it.
    domain.Set("db", std::make_shared<Orn::SQLiteConnection>(file, Orn::SQLiteOpenFlags::ReadOnly));
    domain.RunText(engine::test::kLuaRaises, "=Test");
    std::ifstream in(std::string(ORN_SHELL_LUA_TESTS) + "/shell.lua");
    ASSERT_TRUE(in);
    std::stringstream text;
    text << in.rdbuf();
    try {
        // A failed assertion in the script arrives as an exception whose message names the line in
        // shell.lua.
        domain.RunText(text.str(), "@shell.lua");
    } catch (const std::exception& e) {
        FAIL() << e.what();
    }
    // A load ends on a later frame, so its result is read only after a few steps.
    StepFrames(5);
    lua_State* L = domain.State();
    lua_getglobal(L, "loaded");
    EXPECT_TRUE(lua_isnil(L, -1)) << "a missing texture loads as nil, got " << luaL_typename(L, -1);
    // Popped last, because the failure message above still reads the type of the value in this
    // slot.
    lua_pop(L, 1);
}

}  // namespace
