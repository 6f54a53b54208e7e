#pragma once
// The common base of everything a canvas draws (text and image widgets): a colour with its alpha,
// whether pointer raycasts may hit it, and the hook through which it describes its geometry.
// Main thread only.
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "engine/core/Component.h"

namespace engine::ui {

struct UIVertex {
    glm::vec2 position;  // in the graphic's rect node space
    glm::vec4 color;
    glm::vec2 uv;
};

class Graphic : public Component {
public:
    const glm::vec4& GetColor() const { return color; }
    void SetColor(const glm::vec4& value);
    float GetAlpha() const { return color.a; }
    void SetAlpha(float alpha);

    // Pointer raycasts consider only graphics with this flag (input comes with the event system).
    bool IsRaycastTarget() const { return raycastTarget; }
    void SetRaycastTarget(bool value) { raycastTarget = value; }
    // Asked once the point is inside the rectangle: widgets whose hit area is not their rectangle
    // refine it. `screenPoint` is in screen pixels; `eventCamera` is the canvas's camera, or nullptr.
    virtual bool IsRaycastLocationValid(glm::vec2 /*screenPoint*/, const Component* /*eventCamera*/) const {
        return true;
    }

    // The geometry of the graphic as triangles (three vertices each), in its rect node's space. The
    // base fills its rectangle with its colour; widgets and effects override it.
    virtual void OnPopulateMesh(std::vector<UIVertex>& vertices) const;

    // Called whenever the geometry changes (text, sprite, colour). Listeners run in the order added.
    using DirtyListener = std::function<void(Graphic&)>;
    // Returns an id for RemoveVerticesDirtyListener (never 0).
    std::uint64_t AddVerticesDirtyListener(DirtyListener listener) {
        dirtyListeners.push_back({++lastListenerId, std::move(listener)});
        return lastListenerId;
    }
    // Unknown ids are ignored.
    void RemoveVerticesDirtyListener(std::uint64_t id);
    void SetVerticesDirty();
    // Incremented by every SetVerticesDirty: renderers and tests see that something changed.
    std::uint64_t GetDirtyCount() const { return dirtyCount; }

private:
    glm::vec4 color{1.0f};
    bool raycastTarget = true;
    std::uint64_t dirtyCount = 0;
    std::vector<std::pair<std::uint64_t, DirtyListener>> dirtyListeners;
    std::uint64_t lastListenerId = 0;
};

}  // namespace engine::ui
