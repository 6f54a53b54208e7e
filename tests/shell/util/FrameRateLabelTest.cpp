/*
 * Drives a frame rate label through stepped frames and reads back what it writes to the text
 * widget on the same scene object. The rate comes from a fixture variable instead of the real
 * clock, so a test sets the value, steps far enough for a refresh and checks text and colour. The
 * last two tests cover a text widget that is absent from the start and one destroyed later.
 */
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "shell/util/FrameRateLabel.h"
#include "tests/support/engine/EngineFixture.h"

namespace {

using engine::SceneObject;

class FrameRateLabelTest : public engine::test::EngineTest {
protected:
    // The lambda reads the fixture's rate at the time of each call, so a test can change it after
    // the label exists.
    FrameRateLabel* MakeLabel() {
        SceneObject* o = SceneObject::Create("fps");
        text = o->AddComponent<engine::ui::Text>();
        FrameRateLabel* label = o->AddComponent<FrameRateLabel>();
        label->frameRateSource = [this] { return measured; };
        return label;
    }
    float measured = 60.0f;
    engine::ui::Text* text = nullptr;
};

TEST_F(FrameRateLabelTest, TextAndColourFollowThresholds) {
    const glm::vec4 green{0, 1, 0, 1}, yellow{1, 0.92156863f, 0.015686275f, 1}, red{1, 0, 0, 1};
    // The text is cut to one decimal, not rounded (59.96 shows 59.9), and a zero decimal is
    // dropped. Exactly 25 is still yellow and exactly 15 is already red.
    struct Case {
        float fps;
        const char* shown;
        glm::vec4 color;
    } cases[] = {
        {24.99f, "24.9", yellow}, {25.5f, "25.5", green},  {15.0f, "15", red},
        {60.0f, "60", green},     {59.96f, "59.9", green}, {25.0f, "25", yellow},
    };
    MakeLabel();
    for (const Case& c : cases) {
        measured = c.fps;
        StepFrames(1, 0.6f);  // more than the refresh interval
        EXPECT_EQ(text->GetText(), c.shown) << c.fps;
        EXPECT_EQ(text->GetColor(), c.color) << c.fps;
    }
}

TEST_F(FrameRateLabelTest, RefreshesOnFirstFrameThenEveryInterval) {
    MakeLabel();
    measured = 30.0f;
    StepFrames(1, 0.1f);
    EXPECT_EQ(text->GetText(), "30");
    measured = 40.0f;
    StepFrames(4, 0.1f);  // 0.4 s: not yet past the interval
    EXPECT_EQ(text->GetText(), "30");
    // These two frames bring the time since the first refresh to 0.6 s.
    StepFrames(2, 0.1f);
    EXPECT_EQ(text->GetText(), "40");
}

TEST_F(FrameRateLabelTest, MissingTextWidgetIsReported) {
    engine::LogCapture log;
    SceneObject* o = SceneObject::Create("bare");
    FrameRateLabel* label = o->AddComponent<FrameRateLabel>();
    StepFrames(1);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "FrameRateLabel needs a text widget"));
    EXPECT_FALSE(label->IsEnabled());
}

TEST_F(FrameRateLabelTest, StopsRefreshingOnceItsTextWidgetIsDestroyed) {
    FrameRateLabel* label = MakeLabel();
    StepFrames(1, 0.6f);
    engine::LogCapture log;
    SceneObject::DestroyImmediate(text);
    text = nullptr;
    measured = 10.0f;
    StepFrames(3, 0.6f);  // every frame is due: each would touch the freed widget
    EXPECT_EQ(log.Count(engine::LogLevel::Exception), 0u);
    EXPECT_TRUE(label->IsEnabled());
}

}  // namespace
