/*
 * Sends synthetic touches through the event system and checks which objects are hit and which
 * events they receive, in order. Boxes are laid out on a canvas, fingers are queued, and a frame
 * step raycasts them and calls the handlers. Recorders write into one journal owned by the
 * fixture; Take empties it, so each expectation covers only what happened since the previous Take.
 * Calls on Touches only queue input and need a FrameLoop::Step to show, while the fixture's Down,
 * MoveTo, Up and Tap helpers deliver their events before they return.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/FrameLoop.h"
#include "engine/core/Log.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/GroupAlpha.h"
#include "engine/ui/Image.h"
#include "engine/ui/Touches.h"
#include "tests/support/input/PointerFixture.h"

namespace engine::ui {
namespace {

// Writes every event it receives as "<object>:<event>" into a shared journal.
class Recorder : public Component,
                 public IPointerEnterHandler,
                 public IPointerExitHandler,
                 public IPointerDownHandler,
                 public IPointerUpHandler,
                 public IPointerClickHandler,
                 public IBeginDragHandler,
                 public IDragHandler,
                 public IEndDragHandler,
                 public IDropHandler {
public:
    // The journal is borrowed and shared by several recorders, which is what makes the order of
    // events between objects visible. It must outlive the component.
    explicit Recorder(std::vector<std::string>* journal) : journal(journal) {}
    void OnPointerEnter(PointerEventData& e) override { Note("enter", e); }
    void OnPointerExit(PointerEventData& e) override { Note("exit", e); }
    void OnPointerDown(PointerEventData& e) override { Note("down", e); }
    void OnPointerUp(PointerEventData& e) override { Note("up", e); }
    void OnPointerClick(PointerEventData& e) override { Note("click", e); }
    void OnBeginDrag(PointerEventData& e) override { Note("begin", e); }
    void OnDrag(PointerEventData& e) override { Note("drag", e); }
    void OnEndDrag(PointerEventData& e) override { Note("end", e); }
    void OnDrop(PointerEventData& e) override { Note("drop", e); }
    // A copy of the last event's data, so a test can still read it after the pointer itself is
    // gone.
    PointerEventData lastData;

private:
    void Note(const char* what, PointerEventData& e) {
        journal->push_back(GetName() + ":" + what);
        lastData = e;
    }
    // Not owned: it points at the fixture's member.
    std::vector<std::string>* journal;
};

// Only a click handler: presses it gets through the click-handler rule.
class ClickOnly : public Component, public IPointerClickHandler {
public:
    void OnPointerClick(PointerEventData&) override { ++clicks; }
    int clicks = 0;
};

// Takes drags and nothing else: the parent relay of a child that handles presses.
class DragOnly : public Component, public IBeginDragHandler, public IDragHandler, public IEndDragHandler {
public:
    // Entries carry the fixed prefix "relay:" whatever the object is called, unlike those of
    // Recorder.
    explicit DragOnly(std::vector<std::string>* journal) : journal(journal) {}
    void OnBeginDrag(PointerEventData&) override { journal->push_back("relay:begin"); }
    void OnDrag(PointerEventData&) override { journal->push_back("relay:drag"); }
    void OnEndDrag(PointerEventData&) override { journal->push_back("relay:end"); }
    std::vector<std::string>* journal;
};

class RefusesLeftHalf : public Image {
public:
    // The border is a fixed x = 540, not derived from the box, so only a box centred on that x is
    // split in halves.
    bool IsRaycastLocationValid(glm::vec2 p, const Component*) const override { return p.x >= 540; }
};

class EventSystemTest : public test::PointerTest {
protected:
    // Returns the recorder so that a test can look at lastData; tests that need only the journal
    // ignore it.
    Recorder& Record(RectNode& box) { return *box.GetSceneObject().AddComponent<Recorder>(&journal); }
    // Hands over the entries so far and leaves an empty journal behind.
    std::vector<std::string> Take() { return std::exchange(journal, {}); }
    std::vector<std::string> journal;
};

using Events = std::vector<std::string>;

TEST_F(EventSystemTest, RaycastFindsTopmostTargetAndHonoursFlagsGroupsAndHook) {
    // Along x, Back covers 340 to 740, Front 440 to 640 and Child 575 to 625. So x = 600 lies in
    // all three, x = 700 in Back alone.
    RectNode& back = AddBox("Back", {540, 960}, {400, 400});
    RectNode& front = AddBox("Front", {540, 960}, {200, 200});
    RectNode& child =
        AddBox(back.GetNode(), "Child", {600, 960}, {50, 50});  // under Front: later sibling wins
    EXPECT_EQ(EventSystem::Raycast({540, 960}).object.Get(), &front.GetSceneObject());
    EXPECT_EQ(EventSystem::Raycast({600, 960}).object.Get(), &front.GetSceneObject());
    EXPECT_EQ(EventSystem::Raycast({700, 960}).object.Get(), &back.GetSceneObject());
    EXPECT_FALSE(EventSystem::Raycast({100, 100}).IsValid());

    front.GetSceneObject().GetComponent<Image>()->SetRaycastTarget(false);
    EXPECT_EQ(EventSystem::Raycast({600, 960}).object.Get(), &child.GetSceneObject());
    // The group sits on Back but also covers Child below it. With Front already switched off as a
    // target, nothing is left to hit at this point.
    back.GetSceneObject().AddComponent<GroupAlpha>()->SetBlocksRaycasts(false);
    EXPECT_FALSE(EventSystem::Raycast({600, 960}).IsValid());

    // The last argument leaves out the box's own image, so the graphic added next is the only one
    // on the node.
    RectNode& picky = AddBox("Picky", {540, 300}, {200, 100}, false);
    picky.GetSceneObject().AddComponent<RefusesLeftHalf>();
    EXPECT_FALSE(EventSystem::Raycast({500, 300}).IsValid());
    EXPECT_EQ(EventSystem::Raycast({580, 300}).object.Get(), &picky.GetSceneObject());

    // Zero scale hides a subtree from raycasts as it hides it from the screen.
    picky.GetNode().SetLocalScale(glm::vec3(0.0f));
    EXPECT_FALSE(EventSystem::Raycast({580, 300}).IsValid());
}

// The raycast remembers each node's graphic between frames; adding, disabling and destroying
// graphics (deferred or at once) must show in the very next raycast.
TEST_F(EventSystemTest, RaycastSeesGraphicsAddedAndRemovedSinceTheLastOne) {
    // Starts without a graphic, so the first raycast remembers that there is none; the Image added
    // afterwards must replace that answer.
    RectNode& box = AddBox("Box", {540, 960}, {200, 200}, false);
    SceneObject& object = box.GetSceneObject();
    const auto hits = [] { return EventSystem::Raycast({540, 960}).IsValid(); };
    EXPECT_FALSE(hits());
    Image* first = object.AddComponent<Image>();
    EXPECT_TRUE(hits());
    first->SetEnabled(false);
    EXPECT_FALSE(hits()) << "a disabled first graphic does not hand over to a later one";
    first->SetEnabled(true);
    Image* second = object.AddComponent<Image>();
    // The first graphic decides for the node: a second one that is no target does not block the
    // hit.
    second->SetRaycastTarget(false);
    EXPECT_TRUE(hits());

    SceneObject::Destroy(first);  // deferred: no longer found, not yet freed
    EXPECT_FALSE(hits()) << "the second graphic, not a target, is the first one now";
    // The step carries out the deferred destruction; the answer must be the same before and after
    // it.
    FrameLoop::Step(1.0f / 60);
    EXPECT_FALSE(hits());
    second->SetRaycastTarget(true);
    EXPECT_TRUE(hits());
    SceneObject::DestroyImmediate(second);
    EXPECT_FALSE(hits());
    // Both earlier graphics are gone by now, so this one becomes the first and is found without a
    // frame in between.
    object.AddComponent<Image>();
    EXPECT_TRUE(hits());
}

TEST_F(EventSystemTest, RaycastFollowsRotatedAndScaledNodesAndCanvasOrder) {
    RectNode& bar = AddBox("Bar", {540, 960}, {400, 20});
    // Upright, the 400 by 20 bar covers x 530 to 550 and y 760 to 1160. (540, 1100) hits only
    // because of the turn, and (700, 960) would hit only without it.
    bar.GetNode().SetLocalRotation(glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 0, 1)));
    EXPECT_TRUE(EventSystem::Raycast({540, 1100}).IsValid());
    EXPECT_FALSE(EventSystem::Raycast({700, 960}).IsValid());

    SceneObject* overlay = SceneObject::Create("Overlay");
    auto* top = overlay->AddComponent<Canvas>();
    top->SetScreenSize({1080, 1920});
    top->SetScaleFactor(2.0f);  // canvas units are two pixels
    AddBox(overlay->GetNode(), "Cover", {540, 960}, {10, 10});
    // 10 units at scale 2 cover 20 pixels; order 0 ties, and the later canvas wins the tie.
    EXPECT_EQ(EventSystem::Raycast({549, 960}).object->GetName(), "Cover");
    EXPECT_EQ(EventSystem::Raycast({540, 1000}).object->GetName(), "Bar");
    // A lower order puts the overlay beneath the canvas that holds Bar, although it was created
    // later.
    top->SetSortingOrder(-1);
    EXPECT_EQ(EventSystem::Raycast({549, 960}).object->GetName(), "Bar");
}

TEST_F(EventSystemTest, TapDeliversDownUpClickInOrderWithPressData) {
    RectNode& button = AddBox("Button", {300, 300}, {200, 200});
    Recorder& rec = Record(button);
    // The pressure and the off-centre position are distinctive values, so the checks below show
    // that they reach the handler.
    Down(3, {310, 290}, 0.4f);
    EXPECT_EQ(Take(), (Events{"Button:enter", "Button:down"}));
    ASSERT_NE(events->GetPointer(3), nullptr);
    EXPECT_EQ(rec.lastData.pointerId, 3);
    EXPECT_FLOAT_EQ(rec.lastData.pressure, 0.4f);
    EXPECT_EQ(rec.lastData.pointerPressRaycast.object.Get(), &button.GetSceneObject());
    EXPECT_EQ(rec.lastData.pressEventCamera(), nullptr);
    // Release order is up, click, exit. The pointer is then dropped, and the press data is read
    // from the recorder's copy.
    Up(3);
    EXPECT_EQ(Take(), (Events{"Button:up", "Button:click", "Button:exit"}));
    EXPECT_EQ(rec.lastData.pressPosition, glm::vec2(310, 290));
    EXPECT_EQ(rec.lastData.clickCount, 1);
    EXPECT_EQ(events->GetPointer(3), nullptr);

    // A second tap soon after counts up; one after the multi-click time starts over.
    Tap(3, {310, 290});
    EXPECT_EQ(rec.lastData.clickCount, 2);
    // Half a second is longer than the multi-click time, so the next tap counts as a first one.
    Hold(0.5f);
    Tap(3, {310, 290});
    EXPECT_EQ(rec.lastData.clickCount, 1);
}

TEST_F(EventSystemTest, ReleaseElsewhereGivesUpButNoClick) {
    // A spans x 200 to 400 and B 700 to 900. The drag stays with A, where the press began, even
    // while B is the hovered object.
    RectNode& a = AddBox("A", {300, 300}, {200, 200});
    RectNode& b = AddBox("B", {800, 300}, {200, 200});
    Record(a);
    Record(b);
    Down(0, {300, 300});
    MoveTo(0, {305, 300});  // below the drag threshold: no drag yet
    // 500 pixels from the press, far past the threshold, so this one move brings both begin and
    // drag.
    MoveTo(0, {800, 300});
    Up(0);
    // Hovering moves before the drag is handled; the release over B drops there, and the press
    // target A gets its up but no click.
    EXPECT_EQ(Take(), (Events{"A:enter", "A:down", "A:exit", "B:enter", "A:begin", "A:drag", "A:up", "B:drop",
                              "A:end", "B:exit"}));
}

TEST_F(EventSystemTest, DragStartsAtThresholdAndParentRelayTakesIt) {
    std::vector<std::string>& j = journal;
    // Relay has no image and cannot be hit itself. The raycast finds Item, which takes no drags,
    // so the search goes up to the parent.
    RectNode& relay = AddBox("Relay", {540, 960}, {600, 600}, false);
    relay.GetSceneObject().AddComponent<DragOnly>(&j);
    RectNode& item = AddBox(relay.GetNode(), "Item", {540, 960}, {100, 100});
    auto* click = item.GetSceneObject().AddComponent<ClickOnly>();

    Down(0, {540, 960});
    MoveTo(0, {549, 960});  // 9 px: below the threshold of 10
    EXPECT_TRUE(Take().empty());
    MoveTo(0, {550, 960});  // exactly 10 px starts the drag
    EXPECT_EQ(Take(), (Events{"relay:begin", "relay:drag"}));
    // Returns to the very point of the press: the missing click below comes from the drag having
    // started, not from where the finger lifts.
    MoveTo(0, {540, 960});
    Up(0);
    EXPECT_EQ(Take(), (Events{"relay:drag", "relay:end"}));
    EXPECT_EQ(click->clicks, 0) << "the press went to the drag";

    // A fresh tap clicks again, so the earlier drag leaves nothing behind that blocks later
    // presses.
    Tap(0, {540, 960});
    EXPECT_EQ(click->clicks, 1);
}

TEST_F(EventSystemTest, DownBubblesToFirstHandlerUpTheChain) {
    RectNode& panel = AddBox("Panel", {540, 960}, {600, 600});
    Record(panel);
    // Mid has a handler but no image, while Leaf has an image but no handler. The hit on Leaf must
    // therefore travel up, entering Mid before Panel.
    RectNode& mid = AddBox(panel.GetNode(), "Mid", {540, 960}, {300, 300}, false);
    Record(mid);
    AddBox(mid.GetNode(), "Leaf", {540, 960}, {100, 100});
    Down(0, {540, 960});
    // Enter reaches every object of the hover chain, down only the nearest handler.
    EXPECT_EQ(Take(), (Events{"Mid:enter", "Panel:enter", "Mid:down"}));
    // Disabled between press and release: Mid gets no up, click or exit, and Panel does not
    // receive the up in its place.
    mid.GetSceneObject().GetComponent<Recorder>()->SetEnabled(false);
    Up(0);
    EXPECT_EQ(Take(), (Events{"Panel:exit"})) << "a disabled handler takes nothing";
    // With Mid disabled, the nearest enabled handler up the chain is Panel.
    Down(0, {540, 960});
    EXPECT_EQ(Take(), (Events{"Panel:enter", "Panel:down"}));
}

TEST_F(EventSystemTest, SimultaneousFingersKeepTheirOwnPresses) {
    RectNode& left = AddBox("L", {300, 300}, {200, 200});
    RectNode& right = AddBox("R", {800, 300}, {200, 200});
    Recorder& l = Record(left);
    Recorder& r = Record(right);
    // Queued directly so that both presses land in the same frame; the Down helper would deliver
    // the first one alone. Events come finger by finger, not grouped by kind.
    Touches::Down(1, {300, 300}, 0.2f);
    Touches::Down(2, {800, 300}, 0.9f);
    FrameLoop::Step(kFrame);
    EXPECT_EQ(Take(), (Events{"L:enter", "L:down", "R:enter", "R:down"}));
    EXPECT_EQ(l.lastData.pointerId, 1);
    EXPECT_EQ(r.lastData.pointerId, 2);
    EXPECT_FLOAT_EQ(r.lastData.pressure, 0.9f);
    // Lifting finger 2 must leave the press of finger 1 alive, which the pointer lookup and the
    // later click on L confirm.
    Up(2);
    EXPECT_EQ(Take(), (Events{"R:up", "R:click", "R:exit"}));
    EXPECT_NE(events->GetPointer(1), nullptr);
    Up(1);
    EXPECT_EQ(Take(), (Events{"L:up", "L:click", "L:exit"}));
}

TEST_F(EventSystemTest, BadTouchInputIsRefusedOrMissesEverything) {
    Record(AddBox("Full", {540, 960}, {4000, 4000}));  // larger than the screen
    LogCapture log;
    // Neither finger was pressed, so both calls are refused with a warning and create no touch.
    Touches::Move(7, {10, 10});
    Touches::Up(8);
    FrameLoop::Step(kFrame);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "finger 7 moved without a press"));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "finger 8 lifted without a press"));
    EXPECT_EQ(Touches::GetTouchCount(), 0u);

    // The box spans x from -1460 to 2540, so this point lies within it and is missed only because
    // it is off the screen.
    Tap(0, {-50, 100});
    Tap(0, {540, 5000});
    EXPECT_TRUE(Take().empty()) << "off-screen fingers hit nothing";

    // Down and up queued in one gap still make a press frame and a release frame.
    Touches::Down(0, {540, 960});
    // The first step plays only the press and keeps the release for the second, so handlers see
    // both.
    Touches::Up(0);
    FrameLoop::Step(kFrame);
    EXPECT_EQ(Take(), (Events{"Full:enter", "Full:down"}));
    FrameLoop::Step(kFrame);
    EXPECT_EQ(Take(), (Events{"Full:up", "Full:click", "Full:exit"}));
}

TEST_F(EventSystemTest, TouchPhasesAndDeltas) {
    Touches::Down(4, {100, 100});
    FrameLoop::Step(kFrame);
    ASSERT_EQ(Touches::GetTouchCount(), 1u);
    EXPECT_EQ(Touches::GetTouches()[0].phase, TouchPhase::Began);
    // The delta is measured against the previous frame: 110 - 100 = 10 and 95 - 100 = -5.
    Touches::Move(4, {110, 95});
    FrameLoop::Step(kFrame);
    EXPECT_EQ(Touches::Find(4)->phase, TouchPhase::Moved);
    EXPECT_EQ(Touches::Find(4)->deltaPosition, glm::vec2(10, -5));
    // No input in this frame: the finger stays listed as stationary, and its delta goes back to
    // zero.
    FrameLoop::Step(kFrame);
    EXPECT_EQ(Touches::Find(4)->phase, TouchPhase::Stationary);
    EXPECT_EQ(Touches::Find(4)->deltaPosition, glm::vec2(0));
    Touches::Up(4);
    FrameLoop::Step(kFrame);
    EXPECT_EQ(Touches::Find(4)->phase, TouchPhase::Ended);
    // An ended touch is visible for one frame and then removed, yet the primary position keeps the
    // last place it had.
    FrameLoop::Step(kFrame);
    EXPECT_EQ(Touches::Find(4), nullptr);
    EXPECT_EQ(Touches::GetPrimaryPosition(), glm::vec2(110, 95));
}

// Counts selection events and keeps the last move direction, which starts at None so that a
// delivered move can be told apart.
class Selectable : public Component,
                   public IPointerDownHandler,
                   public ISelectHandler,
                   public IDeselectHandler,
                   public IUpdateSelectedHandler,
                   public IMoveHandler {
public:
    // Empty on purpose: implementing the interface is enough to be found as the handler of a
    // press.
    void OnPointerDown(PointerEventData&) override {}
    void OnSelect(BaseEventData&) override { ++selects; }
    void OnDeselect(BaseEventData&) override { ++deselects; }
    void OnUpdateSelected(BaseEventData&) override { ++updates; }
    void OnMove(AxisEventData& e) override { lastMove = e.moveDir; }
    int selects = 0, deselects = 0, updates = 0;
    MoveDirection lastMove = MoveDirection::None;
};

TEST_F(EventSystemTest, PressSelectsAndSelectionGetsUpdatesAndMoves) {
    auto* a = AddBox("A", {300, 300}, {200, 200}).GetSceneObject().AddComponent<Selectable>();
    Down(0, {300, 300});
    EXPECT_EQ(a->selects, 1);
    EXPECT_EQ(events->GetSelected(), &a->GetSceneObject());
    Up(0);
    StepFrames(3);
    // Up runs a frame and StepFrames three more, hence at least 4; an update in the press frame
    // itself is allowed but not required.
    EXPECT_GE(a->updates, 4);
    // The y part is larger in size and negative, so the direction becomes Down despite the small
    // x.
    events->Navigate({0.2f, -0.9f});
    FrameLoop::Step(kFrame);
    EXPECT_EQ(a->lastMove, MoveDirection::Down);
    Tap(0, {900, 1500});  // nothing selectable there
    EXPECT_EQ(a->deselects, 1);
    EXPECT_EQ(events->GetSelected(), nullptr);
}

}  // namespace
}  // namespace engine::ui
