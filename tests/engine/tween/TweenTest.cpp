/*
 * Drives tweens by stepping frames with a chosen delta and checks the numbers they write. A tween
 * reads its start through a getter and writes through a setter, so most tests compare one float or
 * an object's scale after a known amount of scaled time. Finished, killed and orphaned tweens must
 * leave the active count, which several tests check last.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/tween/Tweens.h"
#include "engine/tween/UITweens.h"
#include "engine/ui/Image.h"
#include "tests/support/engine/EngineFixture.h"

namespace engine::tween {
namespace {

class TweenTest : public test::EngineTest {
protected:
    void TearDown() override {
        // Setters hold pointers into this fixture and references to the finished test's locals, so
        // the tweens go before the base teardown and before another test can step them.
        Tweens::KillAll();
        EngineTest::TearDown();
    }
    float value = 0;
    Tween ValueTween(float end, float duration) {
        return Tweens::To([this] { return value; }, [this](float v) { value = v; }, end, duration);
    }
};

TEST(EaseTest, CurvesStartAndEndInPlaceAndBackCurvesOvershoot) {
    // Covers the enumerators from 0 up to InOutBack; one declared after it would not be tested
    // here.
    for (int e = 0; e <= static_cast<int>(Ease::InOutBack); ++e) {
        EXPECT_NEAR(Evaluate(static_cast<Ease>(e), 0.0f), 0.0f, 1e-6f) << e;
        EXPECT_NEAR(Evaluate(static_cast<Ease>(e), 1.0f), 1.0f, 1e-6f) << e;
    }
    // At half time InQuad gives 0.5^2 = 0.25 and OutCubic gives 1 - 0.5^3 = 0.875.
    EXPECT_NEAR(Evaluate(Ease::InQuad, 0.5f), 0.25f, 1e-6f);
    EXPECT_NEAR(Evaluate(Ease::OutCubic, 0.5f), 0.875f, 1e-6f);
    EXPECT_NEAR(Evaluate(Ease::InOutSine, 0.5f), 0.5f, 1e-6f);
    // Penner's back curves with s = 1.70158: in-back dips to about -0.1 near t = 0.37, out-back
    // peaks at about 1.1 near t = 0.63.
    float low = 1, high = 0;
    for (int i = 0; i <= 1000; ++i) {
        low = std::min(low, Evaluate(Ease::InBack, i / 1000.0f));
        high = std::max(high, Evaluate(Ease::OutBack, i / 1000.0f));
    }
    EXPECT_NEAR(low, -0.1002f, 1e-3f);
    EXPECT_NEAR(high, 1.1002f, 1e-3f);
    // In-back is (s + 1)t^3 - s*t^2; at t = 0.5 that is 0.125 * (2.70158 - 3.40316), about
    // -0.0877.
    EXPECT_NEAR(Evaluate(Ease::InBack, 0.5f), 0.125f * (2.70158f - 2 * 1.70158f), 1e-5f);
}

TEST_F(TweenTest, RunsOnScaledTimeAndEndsExactlyOnItsValue) {
    int completed = 0;
    ValueTween(10, 1.0f).OnComplete([&] { ++completed; });
    Time::SetTimeScale(0.5f);
    StepFrames(1, 0.0f);  // the scale takes effect with the next frame's delta
    // 0.5 s at half speed is 0.25 s of tween time, so a quarter of the way to 10; three more such
    // frames make exactly 1 s.
    StepFrames(1, 0.5f);
    EXPECT_NEAR(value, 2.5f, 1e-4f);
    StepFrames(3, 0.5f);
    EXPECT_FLOAT_EQ(value, 10.0f);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(Tweens::ActiveCount(), 0u);
}

TEST_F(TweenTest, FromSetsTheStartAtOnceAndRunsBackToTheCurrentValue) {
    value = 0.5f;
    // From swaps the ends: the value jumps to 0 and travels back to the 0.5 it held, passing 0.25
    // halfway.
    Tween t = ValueTween(0.0f, 0.5f).From();
    EXPECT_FLOAT_EQ(value, 0.0f);
    StepFrames(1, 0.25f);
    EXPECT_NEAR(value, 0.25f, 1e-5f);
    StepFrames(1, 0.25f);
    EXPECT_FLOAT_EQ(value, 0.5f);
    EXPECT_FALSE(t.IsActive());
}

TEST_F(TweenTest, ValueKindsInterpolate) {
    int i = 0;
    glm::vec2 v2{0};
    glm::vec3 v3{0};
    glm::vec4 v4{0};
    Tweens::To([&] { return i; }, [&](int v) { i = v; }, 10, 1.0f);
    Tweens::To([&] { return v2; }, [&](glm::vec2 v) { v2 = v; }, glm::vec2(2, 4), 1.0f);
    Tweens::To([&] { return v3; }, [&](glm::vec3 v) { v3 = v; }, glm::vec3(2, 4, 6), 1.0f);
    Tweens::To([&] { return v4; }, [&](glm::vec4 v) { v4 = v; }, glm::vec4(1), 1.0f).SetEase(Ease::InQuad);
    // 0.26 puts the int at 2.6, where rounding and truncation give different answers.
    StepFrames(1, 0.26f);
    EXPECT_EQ(i, 3);  // 2.6 rounds to 3
    EXPECT_NEAR(v2.y, 1.04f, 1e-5f);
    EXPECT_NEAR(v3.z, 1.56f, 1e-5f);
    EXPECT_NEAR(v4.w, 0.26f * 0.26f, 1e-5f);
}

TEST_F(TweenTest, KillByTargetStopsOnlyThatTargetsTweens) {
    SceneObject* a = SceneObject::Create("A");
    SceneObject* b = SceneObject::Create("B");
    ScaleTo(*a, 0.0f, 1.0f);
    ScaleTo(*b, 0.0f, 1.0f);
    int completed = 0;
    Tween completing = ValueTween(4, 1.0f).SetTarget(a).OnComplete([&] { ++completed; });
    // Two tweens count for A: its scale tween and the value tween tied to it by SetTarget. B's is
    // left running.
    EXPECT_EQ(Tweens::Kill(a, true), 2u);
    EXPECT_FLOAT_EQ(value, 4.0f);  // completed kills jump to the end
    EXPECT_EQ(completed, 1);
    EXPECT_FLOAT_EQ(a->GetNode().GetLocalScale().x, 0.0f);
    StepFrames(1, 0.5f);
    EXPECT_NEAR(b->GetNode().GetLocalScale().x, 0.5f, 1e-5f);
    completing.Kill();  // stale handle: nothing happens
    EXPECT_EQ(Tweens::ActiveCount(), 1u);
}

TEST_F(TweenTest, DestroyedTargetEndsItsTweenWithoutTouchingIt) {
    SceneObject* o = SceneObject::Create("Image");
    auto* image = o->AddComponent<ui::Image>();
    FadeTo(*image, 0.0f, 1.0f);
    StepFrames(1, 0.1f);
    SceneObject::DestroyImmediate(o);  // sanitizer builds catch a write into the freed widget
    StepFrames(2, 0.1f);
    EXPECT_EQ(Tweens::ActiveCount(), 0u);
}

TEST_F(TweenTest, CallbackMayStartTheNextTween) {
    ValueTween(1, 0.1f).OnComplete([this] { ValueTween(3, 0.1f); });
    // The tween started in the callback does not advance in the same frame: the value rests at 1
    // until the next step.
    StepFrames(1, 0.1f);
    EXPECT_FLOAT_EQ(value, 1.0f);
    EXPECT_EQ(Tweens::ActiveCount(), 1u);
    StepFrames(1, 0.1f);
    EXPECT_FLOAT_EQ(value, 3.0f);
}

TEST_F(TweenTest, SetterMayStartTweensWhileItRuns) {
    // Each step's setter starts another tween: the pool grows under a running setter.
    int started = 0;
    Tweens::To([] { return 0.0f; },
               [&](float) {
                   for (int i = 0; i < 64; ++i) ValueTween(1, 10.0f);
                   ++started;
               },
               1.0f, 1.0f);
    // The outer setter runs once per step, adding 64 tweens each time. Those last 10 s, so none
    // ends within 0.3 s: 1 + 192 remain active.
    StepFrames(3, 0.1f);
    EXPECT_EQ(started, 3);
    EXPECT_EQ(Tweens::ActiveCount(), 1u + 3u * 64u);
}

TEST_F(TweenTest, ZeroDurationReachesTheEndAtTheNextStep) {
    ValueTween(5, 0.0f);
    // The frame's delta is zero as well, so the end is reached without any time passing.
    StepFrames(1, 0.0f);
    EXPECT_FLOAT_EQ(value, 5.0f);
}

}  // namespace
}  // namespace engine::tween
