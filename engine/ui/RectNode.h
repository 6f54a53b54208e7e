#pragma once
// A rect node: the rectangle a UI element occupies, laid out against its parent's rectangle.
// It is a component on the element's scene object and drives that object's node: the node's local
// position is the pivot's place in the parent's rectangle (relative to the parent's pivot), kept up
// to date by every setter and by RebuildLayout. Main thread only.
//
// Coordinates are canvas units, x to the right and y up. The anchors are fractions of the parent's
// rectangle (0,0 its lower-left corner, 1,1 its upper-right one); offset minimum is the lower-left
// corner relative to the lower-left anchor, offset maximum the upper-right corner relative to the
// upper-right anchor. sizeDelta is the size beyond the anchors' span; the anchored position is the
// pivot relative to the anchors' reference point. A scene object whose parent has no rect node (or
// that has no parent) lays out against an empty rectangle at its parent's origin.
#include <cstdint>

#include <glm/vec2.hpp>

#include "engine/core/Component.h"

namespace engine {
class SceneObject;
class Node;
}  // namespace engine

namespace engine::ui {

class Graphic;

struct Rect {
    float x = 0;  // lower-left corner
    float y = 0;
    float width = 0;
    float height = 0;
    glm::vec2 Min() const { return {x, y}; }
    glm::vec2 Max() const { return {x + width, y + height}; }
    glm::vec2 Center() const { return {x + width * 0.5f, y + height * 0.5f}; }
};

class RectNode : public Component {
public:
    // The rect node of an object, or nullptr: "the node is a rect node".
    static RectNode* Of(const SceneObject& object);
    static RectNode* Of(const Node& node);

    glm::vec2 GetAnchorMin() const { return anchorMin; }
    glm::vec2 GetAnchorMax() const { return anchorMax; }
    glm::vec2 GetPivot() const { return pivot; }
    glm::vec2 GetAnchoredPosition() const { return anchoredPosition; }
    glm::vec2 GetSizeDelta() const { return sizeDelta; }
    glm::vec2 GetOffsetMin() const { return anchoredPosition - sizeDelta * pivot; }
    glm::vec2 GetOffsetMax() const { return anchoredPosition + sizeDelta * (glm::vec2(1.0f) - pivot); }

    void SetAnchorMin(glm::vec2 value);
    void SetAnchorMax(glm::vec2 value);
    void SetPivot(glm::vec2 value);
    void SetAnchoredPosition(glm::vec2 value);
    void SetSizeDelta(glm::vec2 value);
    // Moves one corner, keeping the other: the anchored position and sizeDelta change together.
    void SetOffsetMin(glm::vec2 value);
    void SetOffsetMax(glm::vec2 value);
    // Sets the size along the anchors (sizeDelta = size - anchors' span in the parent).
    void SetSize(glm::vec2 size);

    // The rectangle in this node's own local space, relative to its pivot.
    Rect GetRect() const;
    // The parent's rectangle in the parent's local space (empty at the origin without a rect parent).
    Rect GetParentRect() const;

    // Re-parents the scene object. With keepWorld the world position, rotation and scale stay and
    // the rectangle keeps its size: the anchored position and sizeDelta are recomputed for the new
    // parent. nullptr makes it a root.
    void SetParent(Node* parent, bool keepWorld = true);

    // Pushes the layout into the node's local position (after the parent's rectangle changed).
    void ApplyToNode();

    // The object's first graphic, as GetComponent<Graphic>() finds it, or nullptr. Remembered until a
    // component is added to or freed from any object: the pointer raycast asks on every node of
    // every canvas, every frame, and the type test behind GetComponent is most of its cost.
    Graphic* FirstGraphic() const;

protected:
    void OnCreate() override { ApplyToNode(); }

private:
    // Documents set the authored values before the component is attached: no node is touched.
    friend struct UIFieldAccess;

    glm::vec2 anchorMin{0.5f};
    glm::vec2 anchorMax{0.5f};
    glm::vec2 pivot{0.5f};
    glm::vec2 anchoredPosition{0.0f};
    glm::vec2 sizeDelta{100.0f, 100.0f};

    mutable Graphic* firstGraphic = nullptr;
    mutable std::uint64_t firstGraphicVersion = 0;  // ComponentListVersion() when looked; 0: never
};

// Lays out the subtree below `root` (root included) top-down: ratio frames first, then layout
// groups, then every rect node's node position. Inactive objects are laid out too, so that a layer
// activated later is already in place.
void RebuildLayout(SceneObject& root);

}  // namespace engine::ui
