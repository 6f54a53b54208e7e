#pragma once
// Pointer callbacks for game code: the hot-fix code attaches an EventListener to any UI node and
// assigns the callbacks it wants; a DragEventListener relays drags. Empty callbacks are skipped.
// Both receive their events from the pointer event system. Main thread only.
#include <any>
#include <functional>

#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/EventHandlers.h"

class EventListener : public engine::Component,
                      public engine::ui::IPointerEnterHandler,
                      public engine::ui::IPointerExitHandler,
                      public engine::ui::IPointerDownHandler,
                      public engine::ui::IPointerUpHandler,
                      public engine::ui::IPointerClickHandler,
                      public engine::ui::IUpdateSelectedHandler,
                      public engine::ui::ISelectHandler,
                      public engine::ui::IMoveHandler {
public:
    using BaseDataDelegate = std::function<void(engine::ui::BaseEventData&)>;
    using PointerDataDelegate = std::function<void(engine::ui::PointerEventData&)>;
    using AxisDataDelegate = std::function<void(engine::ui::AxisEventData&)>;

    // The object's listener, added when it has none; the same one on every call.
    static EventListener* Get(engine::SceneObject& object);
    static EventListener* Get(engine::Component& component) { return Get(component.GetSceneObject()); }

    PointerDataDelegate onClick;
    PointerDataDelegate onDown;
    PointerDataDelegate onEnter;
    PointerDataDelegate onExit;
    PointerDataDelegate onUp;
    BaseDataDelegate onSelect;
    BaseDataDelegate onUpdateSelect;
    AxisDataDelegate onMove;

    void OnPointerEnter(engine::ui::PointerEventData& eventData) override;
    void OnPointerExit(engine::ui::PointerEventData& eventData) override;
    void OnPointerDown(engine::ui::PointerEventData& eventData) override;
    void OnPointerUp(engine::ui::PointerEventData& eventData) override;
    void OnPointerClick(engine::ui::PointerEventData& eventData) override;
    void OnUpdateSelected(engine::ui::BaseEventData& eventData) override;
    void OnSelect(engine::ui::BaseEventData& eventData) override;
    void OnMove(engine::ui::AxisEventData& eventData) override;
};

class DragEventListener : public engine::Component,
                          public engine::ui::IDragHandler,
                          public engine::ui::IBeginDragHandler,
                          public engine::ui::IEndDragHandler,
                          public engine::ui::IDropHandler,
                          public engine::ui::IPointerClickHandler {
public:
    // The object's relay (added when missing) after storing `arg` in it.
    static DragEventListener* Get(engine::SceneObject& object, std::any arg);

    EventListener::PointerDataDelegate onDrag;
    EventListener::PointerDataDelegate onBeginDrag;
    EventListener::PointerDataDelegate onEndDrag;
    EventListener::PointerDataDelegate onDrop;
    EventListener::PointerDataDelegate onClick;
    // Whatever the owner attached; never read here.
    std::any arg;
    // Between begin-drag and end-drag (or drop): the click that ends a drag is not a click.
    bool isDrangTriggered = false;

    void OnDrag(engine::ui::PointerEventData& eventData) override;
    void OnBeginDrag(engine::ui::PointerEventData& eventData) override;
    void OnEndDrag(engine::ui::PointerEventData& eventData) override;
    void OnDrop(engine::ui::PointerEventData& eventData) override;
    void OnPointerClick(engine::ui::PointerEventData& eventData) override;
};
