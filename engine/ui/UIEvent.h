#pragma once
// A parameterless event that code (and, later, authored bindings) attaches listeners to; run in
// the order added. A listener that throws is logged and the others still run. Main thread only.
#include <exception>
#include <functional>
#include <vector>

#include "engine/core/Log.h"

namespace engine::ui {

class UIEvent {
public:
    using Listener = std::function<void()>;
    void AddListener(Listener listener) { listeners.push_back(std::move(listener)); }
    void RemoveAllListeners() { listeners.clear(); }
    std::size_t GetListenerCount() const { return listeners.size(); }

    void Invoke() const {
        // By index: a listener may add others, which run from the next invocation on.
        const std::size_t count = listeners.size();
        for (std::size_t i = 0; i < count && i < listeners.size(); ++i) {
            try {
                listeners[i]();
            } catch (const std::exception& error) {
                Log::Exception(error);
            }
        }
    }

private:
    std::vector<Listener> listeners;
};

}  // namespace engine::ui
