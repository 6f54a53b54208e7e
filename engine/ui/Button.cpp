#include "engine/ui/Button.h"

#include "engine/core/Log.h"

namespace engine::ui {

bool Button::Click() {
    if (!interactable || !IsActiveAndEnabled()) return false;
    const auto copy = listeners;  // a listener may destroy the button or change its listeners
    for (const auto& listener : copy) {
        try {
            listener();
        } catch (const std::exception& e) {
            Log::Exception(e);
        } catch (...) {
            Log::Exception("unknown error in a click listener");
        }
    }
    return true;
}

}  // namespace engine::ui
