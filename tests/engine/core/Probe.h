#pragma once
// A component that writes every lifecycle call it receives into a shared journal as "tag.call",
// and can run a test's action on any call.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/Component.h"

namespace engine::test {

using Journal = std::vector<std::string>;

class Probe : public Component {
public:
    Probe(Journal& journal, std::string tag) : journal(journal), tag(std::move(tag)) {}

    // Runs after the call is journalled. The action must not destroy this probe immediately.
    Probe& On(const std::string& call, std::function<void()> action) {
        actions[call] = std::move(action);
        return *this;
    }

    int physicsSteps = 0;
    // Physics steps come at their own rate; most tests only count them.
    bool journalPhysics = false;

protected:
    void OnCreate() override { Note("create"); }
    void OnEnable() override { Note("enable"); }
    void OnDisable() override { Note("disable"); }
    void OnFirstFrame() override { Note("first"); }
    void OnFrame() override { Note("frame"); }
    void OnAfterFrame() override { Note("after"); }
    void OnPhysicsStep() override {
        ++physicsSteps;
        if (journalPhysics) Note("physics");
    }
    void OnDestroy() override { Note("destroy"); }
    void OnFocus(bool focused) override { Note(focused ? "focus" : "blur"); }
    void OnQuit() override { Note("quit"); }

private:
    void Note(const std::string& call) {
        journal.push_back(tag + "." + call);
        auto it = actions.find(call);
        if (it != actions.end()) it->second();
    }

    Journal& journal;
    std::string tag;
    std::map<std::string, std::function<void()>> actions;
};

}  // namespace engine::test
