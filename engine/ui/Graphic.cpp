/*
 * Keeps a graphic's colour, supplies the default quad, and tells listeners when the geometry is
 * out of date. The colour setters reach SetVerticesDirty only on a real change; it raises a
 * counter and runs the listeners at once, on the caller's stack. No mesh is rebuilt here:
 * OnPopulateMesh reads the current state whenever it is called.
 */
#include "engine/ui/Graphic.h"

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/RectNode.h"

namespace engine::ui {

void Graphic::SetColor(const glm::vec4& value) {
    if (value == color) return;
    color = value;
    SetVerticesDirty();
}

void Graphic::SetAlpha(float alpha) {
    SetColor({color.r, color.g, color.b, alpha});
}

// Two triangles, a-b-c and a-c-d, share the diagonal from the minimum to the maximum corner.
// Vertices are appended, so what the vector already holds stays.
void Graphic::OnPopulateMesh(std::vector<UIVertex>& vertices) const {
    const RectNode* rect = RectNode::Of(GetSceneObject());
    const Rect r = rect ? rect->GetRect() : Rect{};
    const glm::vec2 a = r.Min(), c = r.Max();
    const glm::vec2 b{c.x, a.y}, d{a.x, c.y};
    vertices.push_back({a, color, {0, 0}});
    vertices.push_back({b, color, {1, 0}});
    vertices.push_back({c, color, {1, 1}});
    vertices.push_back({a, color, {0, 0}});
    vertices.push_back({c, color, {1, 1}});
    vertices.push_back({d, color, {0, 1}});
}

void Graphic::RemoveVerticesDirtyListener(std::uint64_t id) {
    std::erase_if(dirtyListeners, [id](const auto& entry) { return entry.first == id; });
}

void Graphic::SetVerticesDirty() {
    // Counted before the listeners run, so one that reads GetDirtyCount sees the new value.
    ++dirtyCount;
    // A listener that fails must not keep the others from hearing about the change.
    for (std::size_t i = 0; i < dirtyListeners.size(); ++i) {
        try {
            // A copy: the listener may remove itself (or others) while it runs.
            const DirtyListener listener = dirtyListeners[i].second;
            listener(*this);
        } catch (const std::exception& e) {
            Log::Exception(e);
        } catch (...) {
            Log::Exception("unknown error in a vertices-dirty listener");
        }
    }
}

}  // namespace engine::ui
