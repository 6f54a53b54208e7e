#pragma once
// A scroll view: a viewport (its own rect node; give it a RectMask to clip) over a larger content
// rect node that the player drags. The content follows the finger along the enabled axes, never
// further than its edges allow (its edges stay at or outside the viewport's), and, with inertia,
// glides on after the finger lifts, slowing by `decelerationRate` per second until it stops.
// Drags arrive through the pointer event system's begin-drag, drag and end-drag events, so that a
// button inside the content still takes a tap. Main thread only.
#include <cstdint>
#include <functional>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/RectNode.h"

namespace engine::ui {

class ScrollView : public Component, public IBeginDragHandler, public IDragHandler, public IEndDragHandler {
public:
    using ScrollListener = std::function<void(glm::vec2 normalizedPosition)>;

    bool horizontal = false;
    bool vertical = true;
    bool inertia = true;
    // The share of the speed left after one second of gliding (0: stops at once; below 1).
    float decelerationRate = 0.135f;

    RectNode* GetContent() const { return content.Get(); }
    void SetContent(RectNode* value);

    // Where the content is: 0 at the left (bottom) end, 1 at the right (top) end of its travel, per
    // axis; 0 on an axis along which the content is no larger than the viewport. Setting it moves
    // the content and stops any glide.
    glm::vec2 GetNormalizedPosition() const;
    void SetNormalizedPosition(glm::vec2 value);
    // Canvas units per second of the current glide (or of the drag).
    glm::vec2 GetVelocity() const { return velocity; }
    void StopMovement() { velocity = glm::vec2(0.0f); }
    bool IsDragging() const { return dragging; }

    // Runs whenever the content moved, with the new normalized position.
    std::uint64_t AddScrollListener(ScrollListener listener);
    void RemoveScrollListener(std::uint64_t id);

    void OnBeginDrag(PointerEventData& eventData) override;
    void OnDrag(PointerEventData& eventData) override;
    void OnEndDrag(PointerEventData& eventData) override;

protected:
    void OnCreate() override;
    void OnFrame() override;
    void OnDisable() override;

private:
    // The content's anchored position for a wanted one, kept within its travel.
    glm::vec2 Clamp(glm::vec2 anchored) const;
    // The range of anchored positions along which the content may travel.
    void GetTravel(glm::vec2& min, glm::vec2& max) const;
    void MoveContent(glm::vec2 anchored);
    bool PointerLocal(const PointerEventData& eventData, glm::vec2& local) const;

    Handle<RectNode> content;
    bool dragging = false;
    int dragPointer = -1;
    glm::vec2 pointerStart{0.0f};
    glm::vec2 contentStart{0.0f};
    glm::vec2 velocity{0.0f};
    glm::vec2 lastPosition{0.0f};  // content position at the previous frame, for the drag's speed
    std::vector<std::pair<std::uint64_t, ScrollListener>> listeners;
    std::uint64_t lastListenerId = 0;
};

}  // namespace engine::ui
