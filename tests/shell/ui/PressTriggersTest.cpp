/*
 * Plays presses, holds and moves of simulated fingers on the swipe, long-press, click and relay
 * components, and checks which callbacks fire, in what order and after what time. The boxes are
 * centred on one shared point, so where two overlap the later or nested one takes the press, and
 * moving off it lands on the one beneath. Callbacks either count in locals or append words to the
 * fixture's journal, which has to be cleared before a gesture is judged on its own.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/FrameLoop.h"
#include "engine/core/Time.h"
#include "engine/ui/Touches.h"
#include "shell/ui/EventListener.h"
#include "shell/ui/PressTriggers.h"
#include "tests/support/input/PointerFixture.h"

namespace {

using engine::ui::Touches;

constexpr glm::vec2 kCentre{540, 960};

class PressTriggersTest : public engine::test::PointerTest {
protected:
    engine::SceneObject& Target(const char* name = "Target") {
        return AddBox(name, kCentre, {400, 400}).GetSceneObject();
    }
    std::vector<std::string> journal;
    // Makes a listener without parameters that appends its own copy of the word to the journal, so
    // one comparison covers both the order and the number of calls.
    auto Note(std::string what) {
        return [this, what] { journal.push_back(what); };
    }
};

TEST_F(PressTriggersTest, SwipeNeedsMoreThanMinimumDistanceAndReportsScreenFlippedDirection) {
    auto* swipe = Target().AddComponent<DragDirEventTrigger>();
    std::vector<glm::ivec2> fired;
    int clicks = 0;
    swipe->onDrag = [&](glm::ivec2 d) { fired.push_back(d); };
    swipe->onClick = [&] { ++clicks; };

    // Moves are in screen pixels with y growing upwards, while the reported direction has y
    // flipped: up is {0, -1}. The angles in the table are measured from straight up, positive
    // towards the left. Each diagonal belongs to one direction, for example 45 degrees to left and
    // -45 to up.
    struct Case {
        glm::vec2 move;
        std::vector<glm::ivec2> expected;
    };
    const Case cases[] = {
        {{12.0f, 0.0f}, {}},            // exactly the minimum: nothing
        {{12.1f, 0.0f}, {{1, 0}}},      // right
        {{-20.0f, 20.0f}, {{-1, 0}}},   // exactly 45 degrees, up-left: left
        {{20.0f, 20.0f}, {{0, -1}}},    // exactly -45 degrees, up-right: up
        {{0.0f, -30.0f}, {{0, 1}}},     // straight down
        {{20.0f, -20.0f}, {{0, 1}}},    // -135 degrees: down
        {{-20.0f, -20.0f}, {{-1, 0}}},  // 135 degrees: left
        {{0.0f, 300.0f}, {{0, -1}}},    // one swipe per press
    };
    for (const Case& c : cases) {
        fired.clear();
        clicks = 0;
        Down(0, kCentre);
        // Two steps; a swipe fires once, on the first drag beyond the minimum.
        MoveTo(0, kCentre + c.move * 0.5f);
        // For a move of 12.1 the first half, 6.05, is too short and the swipe fires here. For a
        // move of 300 the first half already fired it, so this step must stay silent.
        MoveTo(0, kCentre + c.move);
        Up(0);
        EXPECT_EQ(fired, c.expected) << c.move.x << "," << c.move.y;
        // The click of a press that swiped is not a click; a short move still is.
        EXPECT_EQ(clicks, c.expected.empty() ? 1 : 0) << c.move.x << "," << c.move.y;
    }
}

TEST_F(PressTriggersTest, LongPressFiresOnceAfterThresholdAndTapFiresNothing) {
    auto* trigger = Target().AddComponent<LongPressEventTrigger>();
    int longPresses = 0;
    trigger->onLongPress.AddListener([&] { ++longPresses; });
    Down(0, kCentre);
    // The two holds bracket the threshold: nothing after 0.65 s, one call by 0.75 s. Holding for
    // another second must not repeat it.
    Hold(0.65f);
    EXPECT_EQ(longPresses, 0);
    Hold(0.1f);
    EXPECT_EQ(longPresses, 1);
    Hold(1.0f);
    Up(0);
    EXPECT_EQ(longPresses, 1);

    Tap(0, kCentre);
    // The finger is already up, so a count that kept running after the release would show up here.
    Hold(1.0f);
    EXPECT_EQ(longPresses, 1);
    EXPECT_FALSE(trigger->isPointerDown);
}

TEST_F(PressTriggersTest, LongPressIsCancelledByLeavingTheObject) {
    Target();
    auto* trigger = Target("Small").AddComponent<LongPressEventTrigger>();
    // Shrunk to 100, the box ends 50 pixels from the centre. The 80-pixel move below therefore
    // leaves it, but stays on the first box, which reaches 200.
    trigger->GetSceneObject().GetComponent<engine::ui::RectNode>()->SetSizeDelta({100, 100});
    int longPresses = 0;
    trigger->onLongPress.AddListener([&] { ++longPresses; });
    Down(0, kCentre);
    MoveTo(0, kCentre + glm::vec2(80, 0));  // off the small box, still on the big one
    Hold(1.0f);
    Up(0);
    EXPECT_EQ(longPresses, 0);
    // The next press starts over.
    Down(0, kCentre);
    // 0.8 s is enough only for a full count from this press, so the cancelled one must not block
    // it.
    Hold(0.8f);
    EXPECT_EQ(longPresses, 1);
    Up(0);
}

TEST_F(PressTriggersTest, LongPressUsesPressureInsteadOfTimeWhenSupported) {
    Touches::SetPressureSupported(true);
    auto* trigger = Target().AddComponent<LongPressEventTrigger>();
    int longPresses = 0;
    trigger->onLongPress.AddListener([&] { ++longPresses; });
    Down(0, kCentre, 0.5f);  // light: 0.5 is not above 0.6 of the maximum
    // Far longer than a timed long press needs, which shows that time no longer counts once
    // pressure is supported.
    Hold(3.0f);
    Up(0);
    EXPECT_EQ(longPresses, 0);
    Down(0, kCentre, 0.61f);  // firm: at once
    EXPECT_EQ(longPresses, 1);
    Up(0);
}

// A press of the given length and the journal it must leave. Below 0.15 s "down" is left out, up
// to 0.7 s the release ends in a click, and beyond that "long" takes the place of the click.
struct PressCase {
    const char* name;
    float seconds;
    std::vector<std::string> expected;
};

TEST_F(PressTriggersTest, LongPressOrClickReportsDownUpClickAndLongPressByDuration) {
    auto* trigger = Target().AddComponent<LongPressOrClickEventTrigger>();
    trigger->onDown.AddListener(Note("down"));
    trigger->onUp.AddListener(Note("up"));
    trigger->onClick.AddListener(Note("click"));
    trigger->onLongPress.AddListener(Note("long"));
    const PressCase cases[] = {
        {"tap", 0.1f, {"up", "click"}},
        {"short", 0.3f, {"down", "up", "click"}},
        {"long", 1.0f, {"down", "long", "up"}},
    };
    for (const PressCase& c : cases) {
        journal.clear();
        Down(0, kCentre);
        Hold(c.seconds - kFrame);
        Up(0);
        // The extra frames give a late callback the chance to appear, such as a "down" that falls
        // due after the 0.1 s tap has ended.
        StepFrames(2);
        EXPECT_EQ(journal, c.expected) << c.name;
    }

    // onDown at 0.15 s and onLongPress at 0.7 s after the press.
    journal.clear();
    Down(0, kCentre);
    // Read once Down has returned, and callbacks fire on whole frames, so the times below are
    // allowed to be off by one frame plus rounding.
    const float pressed = engine::Time::GetTime();
    std::vector<float> at;
    trigger->onDown.AddListener([&] { at.push_back(engine::Time::GetTime() - pressed); });
    trigger->onLongPress.AddListener([&] { at.push_back(engine::Time::GetTime() - pressed); });
    Hold(1.0f);
    Up(0);
    // The down time is pushed first, since 0.15 s comes before 0.7 s. The assertion stops the test
    // before the indexing below if either call is absent.
    ASSERT_EQ(at.size(), 2u);
    EXPECT_NEAR(at[0], 0.15f, kFrame + 1e-4f);
    EXPECT_NEAR(at[1], 0.7f, kFrame + 1e-4f);
}

TEST_F(PressTriggersTest, LongPressOrClickReportsUpOnLeavingAndAgainOnRelease) {
    Target("Big");
    auto* small =
        AddBox("Small", kCentre, {100, 100}).GetSceneObject().AddComponent<LongPressOrClickEventTrigger>();
    small->onUp.AddListener(Note("up"));
    small->onClick.AddListener(Note("click"));
    Down(0, kCentre);
    // 5 pixels stay inside Small, whose edge is 50 from the centre, and add nothing. 120 pixels
    // leave it but are still on Big. Listeners of onUp must therefore cope with two calls for one
    // press.
    MoveTo(0, kCentre + glm::vec2(5, 0));
    MoveTo(0, kCentre + glm::vec2(120, 0));  // leaves Small
    Up(0);
    EXPECT_EQ(journal, (std::vector<std::string>{"up", "up"}));
}

TEST_F(PressTriggersTest, EventListenerPassesEventsToItsCallbacks) {
    engine::SceneObject& target = Target();
    EventListener* listener = EventListener::Get(target);
    // Asking through a component of the object gives the listener that already exists, so
    // callbacks set either way end up in the same place.
    EXPECT_EQ(EventListener::Get(*target.GetComponent<engine::ui::RectNode>()), listener);
    int pointerId = -1;
    listener->onDown = [&](engine::ui::PointerEventData& e) {
        journal.push_back("down");
        pointerId = e.pointerId;
    };
    listener->onUp = [&](engine::ui::PointerEventData&) { journal.push_back("up"); };
    listener->onClick = [&](engine::ui::PointerEventData&) { journal.push_back("click"); };
    listener->onEnter = [&](engine::ui::PointerEventData&) { journal.push_back("enter"); };
    listener->onSelect = [&](engine::ui::BaseEventData&) { journal.push_back("select"); };
    // Finger 5 shows that the id comes from the touch itself. Selection and entering are expected
    // ahead of the press.
    Tap(5, kCentre);
    EXPECT_EQ(journal, (std::vector<std::string>{"select", "enter", "down", "up", "click"}));
    EXPECT_EQ(pointerId, 5);
}

TEST_F(PressTriggersTest, DragRelayOnParentTakesTheDragAndSwallowsTheClick) {
    engine::ui::RectNode& panel = AddBox("Panel", kCentre, {800, 800});
    engine::SceneObject& item = AddBox(panel.GetNode(), "Item", kCentre, {100, 100}).GetSceneObject();
    auto* longPress = item.AddComponent<LongPressOrClickEventTrigger>();
    longPress->onUp.AddListener(Note("item up"));
    longPress->onClick.AddListener(Note("item click"));
    int arg = 7;
    DragEventListener* relay = DragEventListener::Get(panel.GetSceneObject(), &arg);
    // The std::any holds an int*, and the cast has to name exactly that type. Comparing addresses
    // shows that the pointer itself was kept.
    EXPECT_EQ(std::any_cast<int*>(relay->arg), &arg);
    relay->onBeginDrag = [&](engine::ui::PointerEventData&) { journal.push_back("begin"); };
    relay->onDrag = [&](engine::ui::PointerEventData&) { journal.push_back("drag"); };
    relay->onEndDrag = [&](engine::ui::PointerEventData&) { journal.push_back("end"); };
    relay->onClick = [&](engine::ui::PointerEventData&) { journal.push_back("relay click"); };

    Down(0, kCentre);
    // 30 pixels are still within Item, which reaches 50 from its centre. Its "up" thus comes from
    // the parent taking over the drag, not from the finger leaving, and no "item click" follows.
    MoveTo(0, kCentre + glm::vec2(0, 30));
    EXPECT_TRUE(relay->isDrangTriggered);
    Up(0);
    EXPECT_EQ(journal, (std::vector<std::string>{"begin", "item up", "drag", "end"}));
    EXPECT_FALSE(relay->isDrangTriggered);

    // Dragging on the relay itself: its click arrives mid-drag and is swallowed.
    journal.clear();
    // 300 pixels from the centre is outside Item but inside Panel, which reaches 400, so the relay
    // itself gets the press.
    Down(0, kCentre + glm::vec2(300, 0));
    MoveTo(0, kCentre + glm::vec2(300, 40));
    Up(0);
    EXPECT_EQ(journal, (std::vector<std::string>{"begin", "drag", "end"}));
    // The journal still holds the drag, so only its last entry is compared: the swallowing must
    // end with the drag.
    Tap(0, kCentre + glm::vec2(300, 0));
    EXPECT_EQ(journal.back(), "relay click");
}

}  // namespace
