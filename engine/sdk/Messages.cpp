/*
 * Delivers messages to scene objects, either at once through Send or later through a queue of
 * actions. Post wraps a Send in an action, so posted messages and PostAction share one queue and
 * one order. Enqueue hooks Pump into the early frame phase on first use, and Pump then runs what
 * has come due.
 */
#include "engine/sdk/Messages.h"

#include <deque>
#include <exception>
#include <utility>

#include "engine/core/Component.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"

namespace engine::sdk {
namespace {

struct Pending {
    std::int64_t dueFrame;
    std::function<void()> action;
};

struct Queue {
    std::deque<Pending> items;
    // Stays 0 until the first Enqueue, which registers Pump once.
    HookId hook = 0;
};

Queue& GetQueue() {
    static Queue queue;
    return queue;
}

void Pump() {
    auto& queue = GetQueue();
    const std::int64_t frame = Time::GetFrameCount();
    // Actions posted while pumping land behind the ones taken now and wait for their own frame,
    // so one answer can never trigger another within the same frame.
    std::deque<Pending> due;
    for (auto it = queue.items.begin(); it != queue.items.end();) {
        // Compares with <= and not ==, so an item whose exact frame was missed still runs at the
        // next pump.
        if (it->dueFrame <= frame) {
            due.push_back(std::move(*it));
            it = queue.items.erase(it);
        } else {
            ++it;
        }
    }
    // These items have already left the queue, so a Clear made by one of them does not stop the
    // others.
    for (auto& item : due) {
        try {
            item.action();
        } catch (const std::exception& e) {
            Log::Exception(e.what());
        } catch (...) {
            Log::Exception("unknown exception in a posted message");
        }
    }
}

void Enqueue(std::function<void()> action, int afterFrames) {
    auto& queue = GetQueue();
    if (queue.hook == 0) queue.hook = FrameLoop::AddHook(FramePhase::Early, Pump);
    // A message posted in frame 10 with afterFrames 3 is due in frame 13; 0 or a negative wait
    // gives frame 11.
    const int wait = afterFrames < 1 ? 1 : afterFrames;
    queue.items.push_back({Time::GetFrameCount() + wait, std::move(action)});
}

}  // namespace

int Messages::Send(std::string_view objectName, std::string_view method, std::optional<std::string> arg) {
    SceneObject* target = SceneObject::Find(objectName);
    int taken = 0;
    if (target) {
        // Receivers may add or destroy components while they run: walk a snapshot of handles.
        std::vector<Handle<Component>> receivers;
        for (Component* c : target->GetComponents<Component>())
            if (dynamic_cast<MessageReceiver*>(c)) receivers.emplace_back(c);
        for (const auto& handle : receivers) {
            // An earlier receiver may have destroyed this component; its handle then tests false.
            // The cast below needs no null check, as only MessageReceivers entered the list.
            if (!handle) continue;
            if (dynamic_cast<MessageReceiver*>(handle.Get())->ReceiveMessage(method, arg)) ++taken;
        }
    }
    if (taken == 0) {
        Log::Warning("SendMessage " + std::string(method) + " to \"" + std::string(objectName) +
                     "\" has no receiver");
    }
    return taken;
}

void Messages::Post(std::string objectName, std::string method, std::optional<std::string> arg,
                    int afterFrames) {
    // The lambda owns its strings, and the object is looked up by name only on delivery, so it may
    // be created after the post.
    Enqueue([objectName = std::move(objectName), method = std::move(method),
             arg = std::move(arg)] { Send(objectName, method, arg); },
            afterFrames);
}

void Messages::PostAction(std::function<void()> action, int afterFrames) {
    Enqueue(std::move(action), afterFrames);
}

std::size_t Messages::PendingCount() {
    // Items taken by a running Pump no longer count.
    return GetQueue().items.size();
}

void Messages::Clear() {
    // The hook stays registered, so later posts work without a new one.
    GetQueue().items.clear();
}

}  // namespace engine::sdk
