#pragma once
// A slider: a value between 0 and 1 shown by a fill rectangle that stretches from the left edge of
// its area (the fill rect node's maximum anchor follows the value) and an optional handle that sits
// at the value. Main thread only.
#include <functional>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/ui/RectNode.h"

namespace engine::ui {

class Slider : public Component {
public:
    float GetValue() const { return value; }
    // Clamped to 0..1 (NaN becomes 0); listeners hear about a change, not about the same value again.
    void SetValue(float v);
    // The same without notifying listeners.
    void SetValueWithoutNotify(float v);

    void SetFillRect(RectNode* rect);
    RectNode* GetFillRect() const { return fillRect.Get(); }
    void SetHandleRect(RectNode* rect);
    RectNode* GetHandleRect() const { return handleRect.Get(); }

    using ValueChanged = std::function<void(float)>;
    void AddValueChangedListener(ValueChanged listener) { listeners.push_back(std::move(listener)); }
    void RemoveAllListeners() { listeners.clear(); }

protected:
    void OnCreate() override { UpdateVisuals(); }

private:
    void UpdateVisuals();
    float value = 0.0f;
    Handle<RectNode> fillRect;
    Handle<RectNode> handleRect;
    std::vector<ValueChanged> listeners;
};

}  // namespace engine::ui
