/*
 * Exercises the UI manager: its timed animations, the padding of layers around screen cutouts, the
 * lookup of layers by name and its start without a canvas. Animations are coroutine tasks that
 * advance as frames are stepped, so the tests start one, step with chosen time deltas and read
 * scale or alpha in between. The layer tests install a root with named layers, set the cutout
 * heights by hand and compare rect offsets. They all work on the one instance UIMgr::I, and the
 * orientation comes from the shared Settings.
 */
#include <gtest/gtest.h>

#include "engine/core/Time.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "shell/app/Settings.h"
#include "shell/tasks/Tasks.h"
#include "shell/ui/UIMgr.h"
#include "tests/support/ui/UITestSupport.h"

namespace Orn::test {
namespace {

using engine::ui::RectNode;

class UIMgrTest : public UITest {
protected:
    // Runs the animation as a root task and answers the scaled time at which it completed.
    float TimeToComplete(engine::SceneObject* target, EUIAnim anim, int maxFrames = 120) {
        bool done = false;
        // Stays -1 if the animation has not ended after maxFrames steps of 0.05 s, which by
        // default is 6 s, so a comparison with the expected time fails.
        float doneAt = -1;
        // The values are passed as parameters because a coroutine keeps those in its own frame.
        // Captures would live in the temporary lambda, which is gone after this statement while
        // the task is still waiting.
        Tasks::CTaskExtension::Run(
            [](UIMgr& ui, engine::SceneObject* t, EUIAnim a, bool& d, float& at) -> Tasks::CTask<> {
                co_await ui.UIAnim(t, a);
                d = true;
                at = engine::Time::GetTime();
            }(*UIMgr::I, target, anim, done, doneAt));
        for (int i = 0; i < maxFrames && !done; ++i) StepFrames(1, 0.05f);
        return doneAt;
    }
};

TEST_F(UIMgrTest, AnimationsCompleteAfterTheirFixedTimes) {
    engine::SceneObject* target = &AddRect(canvasObject->GetNode(), "Panel").GetSceneObject();
    const float start = engine::Time::GetTime();
    // Both calls must finish inside Run, before the helper steps a frame. A single step would
    // already add 0.05 s to the start time.
    EXPECT_FLOAT_EQ(TimeToComplete(target, EUIAnim::None), start);
    EXPECT_FLOAT_EQ(TimeToComplete(target, static_cast<EUIAnim>(9)), start);
    struct Case {
        EUIAnim anim;
        float seconds;
    };
    for (const Case c : {Case{EUIAnim::ScaleIn, 0.5f}, Case{EUIAnim::ScaleOut, 0.5f},
                         Case{EUIAnim::FadeIn, 0.5f}, Case{EUIAnim::FadeOut, 0.5f}}) {
        const float from = engine::Time::GetTime();
        // Completion is only noticed on a frame, so the result may be off by one step of 0.05 s
        // plus rounding.
        EXPECT_NEAR(TimeToComplete(target, c.anim) - from, c.seconds, 0.051f) << static_cast<int>(c.anim);
    }
}

TEST_F(UIMgrTest, ScaleOutShrinksBy0_3SecondsButCompletesAt0_5) {
    engine::SceneObject* target = &AddRect(canvasObject->GetNode(), "Panel").GetSceneObject();
    bool done = false;
    Tasks::CTaskExtension::Run([](engine::SceneObject* t, bool& d) -> Tasks::CTask<> {
        co_await UIMgr::I->UIAnim(t, EUIAnim::ScaleOut);
        d = true;
    }(target, done));
    // 0.35 s lies between the end of the shrinking and the end of the wait. The four steps further
    // down bring the total to 0.55 s, past completion.
    StepFrames(7, 0.05f);  // 0.35 s
    EXPECT_FLOAT_EQ(target->GetNode().GetLocalScale().x, 0.0f);
    EXPECT_FALSE(done);
    StepFrames(4, 0.05f);
    EXPECT_TRUE(done);
}

TEST_F(UIMgrTest, ScaleInStartsAtZeroAndOvershootsBeforeSettling) {
    engine::SceneObject* target = &AddRect(canvasObject->GetNode(), "Panel").GetSceneObject();
    target->GetNode().SetLocalScale(glm::vec3(0.8f));
    Tasks::CTaskExtension::Run(UIMgr::I->UIAnim(target, EUIAnim::ScaleIn));
    // A frame of zero length applies the starting value without moving the animation on.
    StepFrames(1, 0.0f);
    EXPECT_FLOAT_EQ(target->GetNode().GetLocalScale().x, 0.0f);
    float peak = 0;
    // 12 steps of 0.05 s make 0.6 s, enough for the whole animation. The peak has to pass 0.84,
    // after which the scale returns to the object's own 0.8 and not to 1.
    for (int i = 0; i < 12; ++i) {
        StepFrames(1, 0.05f);
        peak = std::max(peak, target->GetNode().GetLocalScale().x);
    }
    EXPECT_GT(peak, 0.8f * 1.05f);
    EXPECT_FLOAT_EQ(target->GetNode().GetLocalScale().x, 0.8f);
}

TEST_F(UIMgrTest, FadeInEndsAtTheAlphaTheGraphicHadAndSkipsInactiveOnes) {
    engine::SceneObject* target = &AddRect(canvasObject->GetNode(), "Panel").GetSceneObject();
    auto* own = target->AddComponent<engine::ui::Image>();
    own->SetAlpha(0.5f);
    auto* hidden = AddRect(target->GetNode(), "Hidden").GetSceneObject().AddComponent<engine::ui::Text>();
    hidden->GetSceneObject().SetActive(false);
    hidden->SetAlpha(0.7f);
    Tasks::CTaskExtension::Run(UIMgr::I->UIAnim(target, EUIAnim::FadeIn));
    StepFrames(1, 0.0f);
    EXPECT_FLOAT_EQ(own->GetAlpha(), 0.0f);
    // Half of the 0.5 s fade brings the alpha to half of its target: 0.5 * 0.5 = 0.25.
    StepFrames(1, 0.25f);
    EXPECT_NEAR(own->GetAlpha(), 0.25f, 1e-4f);
    StepFrames(2, 0.25f);
    EXPECT_FLOAT_EQ(own->GetAlpha(), 0.5f);
    EXPECT_FLOAT_EQ(hidden->GetAlpha(), 0.7f);
    Tasks::CTaskExtension::Run(UIMgr::I->UIAnim(target, EUIAnim::FadeOut));
    StepFrames(3, 0.25f);
    EXPECT_FLOAT_EQ(own->GetAlpha(), 0.0f);
    EXPECT_FLOAT_EQ(hidden->GetAlpha(), 0.7f);
}

// The cutout heights and the layer offsets they must produce. In portrait the top height lowers
// the upper edge, 80 giving an offsetMax of (0, -80). In landscape the heights move the left and
// right edges inwards instead.
struct PaddingCase {
    bool portrait;
    int top, bottom;
    glm::vec2 offsetMax, offsetMin;
};

TEST_F(UIMgrTest, LayersArePaddedForTheOrientation) {
    for (const PaddingCase c :
         {PaddingCase{true, 80, 0, {0, -80}, {0, 0}}, PaddingCase{false, 60, 60, {-60, 0}, {60, 0}}}) {
        // The orientation follows from the design resolution, so it has to be set before the
        // padding is worked out.
        Settings::ScreenMin = c.portrait ? glm::vec2(1080, 1920) : glm::vec2(1920, 1080);
        InstallRoot({"UIMain", "UITop"});
        UIMgr& ui = *UIMgr::I;
        ui.canvasAdaptive->CutoutsHeight = c.top;
        ui.canvasAdaptive->CutoutsBottonHeight = c.bottom;
        ui.SetNodePadding();
        for (const char* name : {"UIMain", "UITop"}) {
            RectNode* layer = ui._uiNodeList.at(name).Get();
            EXPECT_EQ(layer->GetOffsetMax(), c.offsetMax) << name;
            EXPECT_EQ(layer->GetOffsetMin(), c.offsetMin) << name;
        }
        RectNode& bg = AddRect(ui._uiNodeList.at("UIMain")->GetNode(), "Bg");
        ui.SetUIBgPadding(&bg);
        // In portrait the 80 cancels the layer's -80, so the background reaches the top of the
        // screen again although its parent is padded.
        EXPECT_EQ(bg.GetOffsetMax(), glm::vec2(0, c.top));
        EXPECT_EQ(bg.GetOffsetMin(), glm::vec2(0, -c.bottom));
        ui.SetUIBgPadding(nullptr);
        // The next round installs a new root with the same layer names, so the entries for this
        // round's layers are dropped.
        ui._uiNodeList.clear();
    }
}

TEST_F(UIMgrTest, UnknownLayerIsReportedOnceAndFallsBackToTheRoot) {
    RectNode& root = InstallRoot({"UIMain"});
    RectNode& later = AddRect(root.GetNode(), "UILater");
    later.GetSceneObject().SetActive(false);
    UIMgr& ui = *UIMgr::I;
    EXPECT_EQ(ui._GetUINode("UIMissing"), &root);
    // The repeated lookup must give the root again without logging a second error.
    EXPECT_EQ(ui._GetUINode("UIMissing"), &root);
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 1u);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "未找到UI节点:UIMissing"));
    // Inactive layers are found by name later, and padded from then on; the root is never padded.
    EXPECT_EQ(ui._GetUINode("UILater"), &later);
    ui.canvasAdaptive->CutoutsHeight = 50;
    ui.SetNodePadding();
    EXPECT_EQ(later.GetOffsetMax(), glm::vec2(0, -50));
    EXPECT_EQ(root.GetOffsetMax(), glm::vec2(0, 0));
}

TEST_F(UIMgrTest, InitializeNeedsTheCanvasObject) {
    // Destroyed at once, so that the canvas object is already gone when Initialize runs on the
    // next line.
    engine::SceneObject::DestroyImmediate(canvasObject);
    EXPECT_THROW(UIMgr::I->Initialize(), std::runtime_error);
}

}  // namespace
}  // namespace Orn::test
