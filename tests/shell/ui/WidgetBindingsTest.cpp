// The content widgets as hot-fix code drives them: toggles of a group and a scroll view, through
// their Lua bindings, with real touches where a player would use them.
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/script/ClassBinder.h"
#include "engine/script/Domain.h"
#include "engine/script/Vectors.h"
#include "engine/script/bind/EngineBindings.h"
#include "engine/ui/NineSliceImage.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Toggle.h"
#include "shell/script/Delegates.h"
#include "shell/script/bindings/WidgetBindings.h"
#include "tests/support/input/PointerFixture.h"

namespace {

// Each test gets its own Lua domain with the bindings filled in before a script runs; the scripts
// need Vector2 and the engine classes as well as the widgets.
class WidgetBindingsTest : public engine::test::PointerTest {
protected:
    void SetUp() override {
        PointerTest::SetUp();
        engine::script::BindVectors(domain);
        engine::script::BindEngineClasses(domain);
        Orn::BindUIWidgets(domain);
    }
    engine::script::Domain domain;
    engine::LogCapture log;
};

TEST_F(WidgetBindingsTest, HotFixCodeHearsAndSetsTogglesOfAGroup) {
    auto* group = engine::SceneObject::Create("Group")->AddComponent<engine::ui::ToggleGroup>();
    engine::ui::Toggle* toggles[2];
    // The boxes are placed at x 300 and 700, so the later tap at (700, 960) lands on b. Their
    // scene objects become the globals a and b.
    for (int i = 0; i < 2; ++i) {
        engine::SceneObject& box =
            AddBox("T" + std::to_string(i), {300.0f + 400.0f * i, 960}, {200, 200}).GetSceneObject();
        toggles[i] = box.AddComponent<engine::ui::Toggle>();
        toggles[i]->SetGroup(group);
        domain.Set(i == 0 ? "a" : "b", &box);
    }
    domain.Set("group", &group->GetSceneObject());
    // In the line that declares local a, the right side still reads the global scene object,
    // because a Lua local is visible only after its own statement. The locals end with the chunk,
    // so the next script looks up the widgets again.
    domain.RunText(R"(
        heard = {}
        local a = engine.ui.Toggle.Of(a)
        local b = engine.ui.Toggle.Of(b)
        a:AddValueListener(function(on) heard[#heard + 1] = "a" .. tostring(on) end)
        b:AddValueListener(function(on) heard[#heard + 1] = "b" .. tostring(on) end)
        a.isOn = true
    )");
    EXPECT_TRUE(toggles[0]->GetIsOn());
    Tap(0, {700, 960});  // b
    EXPECT_TRUE(toggles[1]->GetIsOn());
    EXPECT_FALSE(toggles[0]->GetIsOn());
    // The script switching a on gives atrue, the tap gives afalse and btrue, and SetAllTogglesOff
    // gives bfalse. SetIsOnWithoutNotify turns a on again without a fifth entry.
    domain.RunText(R"(
        local g = engine.ui.ToggleGroup.Of(group)
        active = g:GetActiveToggle() == engine.ui.Toggle.Of(b)
        g:SetAllTogglesOff()
        anyOn = g:AnyTogglesOn()
        engine.ui.Toggle.Of(a):SetIsOnWithoutNotify(true)
        result = table.concat(heard, ",")
    )");
    lua_State* L = domain.State();
    // lua_getglobal pushes one value, so -1 is the newest one at each check; the three are popped
    // together at the end.
    lua_getglobal(L, "result");
    // The toggle that goes off is told before the one that came on.
    EXPECT_STREQ(lua_tostring(L, -1), "atrue,afalse,btrue,bfalse");
    lua_getglobal(L, "active");
    EXPECT_TRUE(lua_toboolean(L, -1));
    lua_getglobal(L, "anyOn");
    EXPECT_FALSE(lua_toboolean(L, -1));
    lua_pop(L, 3);
    EXPECT_TRUE(toggles[0]->GetIsOn());
    EXPECT_EQ(log.Count(engine::LogLevel::Exception), 0u);
}

TEST_F(WidgetBindingsTest, HotFixCodeScrollsAListAndHearsTheDrag) {
    engine::ui::RectNode& view = AddBox("View", {540, 960}, {400, 400});
    auto* content =
        engine::SceneObject::Create("Content", &view.GetNode())->AddComponent<engine::ui::RectNode>();
    // Anchored and pivoted at the top edge, the content is 1200 high in a view of 400, which
    // leaves 800 of travel. Position 1 is the top, so 0.5 puts the content at (1 - 0.5) * 800 =
    // 400.
    content->SetAnchorMin({0, 1});
    content->SetAnchorMax({1, 1});
    content->SetPivot({0.5f, 1});
    content->SetSizeDelta({0, 1200});
    auto* scroll = view.GetSceneObject().AddComponent<engine::ui::ScrollView>();
    scroll->SetContent(content);
    // Without inertia the content stops where the finger lifts, so the final position can be
    // computed.
    scroll->inertia = false;
    domain.Set("view", &view.GetSceneObject());
    domain.RunText(R"(
        local s = engine.ui.ScrollView.Of(view)
        moves = 0
        s:AddScrollListener(function(p) moves = moves + 1; last = p.y end)
        s.normalizedPosition = Vector2(0, 0.5)
    )");
    EXPECT_FLOAT_EQ(scroll->GetNormalizedPosition().y, 0.5f);
    EXPECT_FLOAT_EQ(content->GetAnchoredPosition().y, 400.0f);
    // The finger goes up by 200: 400 + 200 = 600, and 1 - 600 / 800 = 0.25.
    Down(0, {540, 900});
    MoveTo(0, {540, 1100}, 4);
    Up(0);
    lua_State* L = domain.State();
    domain.RunText("finalY = engine.ui.ScrollView.Of(view).normalizedPosition.y");
    lua_getglobal(L, "moves");
    EXPECT_GE(lua_tointeger(L, -1), 5);
    lua_getglobal(L, "finalY");
    EXPECT_NEAR(lua_tonumber(L, -1), 0.25, 0.01);  // 200 more of 800 pixels of travel
    lua_pop(L, 2);
    // A centre mode that does not exist is a Lua error naming the choices, not a silent default.
    engine::ui::RectNode& frame = AddBox("Frame", {100, 100}, {50, 50}, false);
    frame.GetSceneObject().AddComponent<engine::ui::NineSliceImage>();
    domain.Set("frame", &frame.GetSceneObject());
    // The failing chunk surfaces as a C++ exception and leaves the domain usable, as the next call
    // shows.
    EXPECT_THROW(domain.RunText("engine.ui.NineSliceImage.Of(frame):SetCenter('Mirror')"), std::exception);
    domain.RunText("engine.ui.NineSliceImage.Of(frame):SetCenter('Tile')");
    EXPECT_EQ(frame.GetSceneObject().GetComponent<engine::ui::NineSliceImage>()->GetCenter(),
              engine::ui::SliceCenter::Tile);
}

}  // namespace
