#pragma once
// A button: click listeners, run in the order added when the button is clicked while interactable
// and active. A tap on it (or on a raycast target below it) reaches Click through the pointer event
// system's click; code and tests may call it directly.
#include <functional>
#include <vector>

#include "engine/core/Component.h"
#include "engine/ui/EventHandlers.h"

namespace engine::ui {

class Button : public Component, public IPointerClickHandler {
public:
    using ClickListener = std::function<void()>;
    void AddClickListener(ClickListener listener) { listeners.push_back(std::move(listener)); }
    void RemoveAllListeners() { listeners.clear(); }
    std::size_t GetListenerCount() const { return listeners.size(); }

    bool IsInteractable() const { return interactable; }
    void SetInteractable(bool value) { interactable = value; }

    // False (and nothing runs) when not interactable or not active and enabled. A listener that
    // throws is logged and the others still run.
    bool Click();
    void OnPointerClick(PointerEventData&) override { Click(); }

private:
    std::vector<ClickListener> listeners;
    bool interactable = true;
};

}  // namespace engine::ui
