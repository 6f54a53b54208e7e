// Deep checks of the component lifecycle lists for the validation build: the world's component
// list, the objects' own lists and the per-component delivery flags must agree after every pass.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "engine/core/Node.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/core/detail/WorldState.h"

namespace engine::detail {

#if ORN_VALIDATE

// Returns a description of the first broken rule, or an empty string when all hold. The component
// list is checked first, so the later steps can follow the owner of its entries without testing it
// again.
std::string WorldAccess::FindBrokenLifecycleRule() {
    WorldState& s = State();
    std::size_t nulls = 0;
    for (std::size_t i = 0; i < s.components.size(); ++i) {
        const Component* c = s.components[i];
        if (!c) {
            ++nulls;
            continue;
        }
        // Each component stores its own slot number, so a component listed twice fails as well: in
        // slots 2 and 5 it can agree with only one of them.
        if (c->registryIndex != i)
            return fmt::format("component list slot {} holds a component that believes it is at {}", i,
                               c->registryIndex);
        if (!c->owner) return fmt::format("component list slot {} holds a component without an object", i);
        if (c->enableDelivered && !c->created)
            return fmt::format("component of \"{}\" was enabled without being created", c->owner->name);
        if (c->firstFrameDone && !c->created)
            return fmt::format("component of \"{}\" had its first frame without being created",
                               c->owner->name);
        // The enabled mark must be gone by the time the destruction mark is set.
        if (c->destroyDelivered && c->enableDelivered)
            return fmt::format("component of \"{}\" is still enabled after its destruction began",
                               c->owner->name);
        // Works in one direction only: an active component not yet marked enabled passes, and so
        // does a destroyed one whose OnDisable is still due.
        if (c->enableDelivered && !c->IsDestroyed() && !c->IsActiveAndEnabled())
            return fmt::format("component of \"{}\" is marked enabled while it is not active and enabled",
                               c->owner->name);
    }
    // Each pass list is exactly the live components that may override its call, in the same order.
    std::size_t awaiting = 0;
    // Counted afresh, disabled and destroyed components included. A stored count that is too low
    // could reach 0 early, and the first-frame pass would then be skipped with calls still due.
    for (const Component* c : s.components)
        if (c && !c->firstFrameDone) ++awaiting;
    if (awaiting != s.awaitingFirstFrame)
        return fmt::format("{} components await their first frame but {} are counted", awaiting,
                           s.awaitingFirstFrame);
    for (int pass = 0; pass < kPassLists; ++pass) {
        const std::vector<Component*>& list = s.passComponents[pass];
        // Matches the mask from SceneObject::PassesOf: 1 for the physics step, 2 for the frame, 4
        // for after the frame.
        const unsigned bit = 1u << pass;
        // Walks the component list alongside the pass list and never turns back, which is what
        // proves equal order. Take components A, B, C where A and C have the bit: the list A, C
        // passes, as the walk stops at A, skips B and stops at C. The list C, A fails at once,
        // because A is met while looking for C.
        std::size_t next = 0;
        for (std::size_t i = 0; i < list.size(); ++i) {
            const Component* c = list[i];
            if (!c) {
                ++nulls;
                continue;
            }
            // Without the bit the stored index means nothing, so the message shows the list's size
            // instead, a slot that does not exist.
            if (!(c->passes & bit) || c->passIndex[pass] != i)
                return fmt::format("pass list {} slot {} holds a component that believes it is at {}", pass,
                                   i, (c->passes & bit) ? c->passIndex[pass] : list.size());
            while (next < s.components.size() && s.components[next] != c) {
                if (s.components[next] && (s.components[next]->passes & bit))
                    return fmt::format("a component of \"{}\" is missing from pass list {}",
                                       s.components[next]->owner->name, pass);
                ++next;
            }
            if (next == s.components.size())
                return fmt::format("pass list {} slot {} is out of order or not in the component list", pass,
                                   i);
            // Steps past the match, so the next entry has to be found further on.
            ++next;
        }
        // Whatever follows the last match must not have the bit. For an empty pass list this
        // covers the whole component list.
        for (; next < s.components.size(); ++next)
            if (s.components[next] && (s.components[next]->passes & bit))
                return fmt::format("a component of \"{}\" is missing from pass list {}",
                                   s.components[next]->owner->name, pass);
    }
    // One counter serves the component list and the three pass lists: a component with two pass
    // bits can leave three null slots.
    if (nulls != s.holes)
        return fmt::format("component lists have {} empty slots but count {}", nulls, s.holes);

    for (const auto& scene : s.scenes) {
        for (const auto& object : scene->objects) {
            if (object->scene != scene.get())
                return fmt::format("object \"{}\" is listed by scene \"{}\" but points elsewhere",
                                   object->name, scene->name);
            const Node& node = *object->node;
            if (node.parent) {
                const auto& siblings = node.parent->children;
                // The link is checked from both ends: here the parent must list this node, and
                // below each listed child must point back.
                if (std::find(siblings.begin(), siblings.end(), &node) == siblings.end())
                    return fmt::format("object \"{}\" is missing from its parent's children", object->name);
            }
            for (const Node* child : node.children)
                if (child->parent != &node)
                    return fmt::format("a child of \"{}\" names another parent", object->name);
            for (const auto& c : object->components) {
                if (c->owner != object.get())
                    return fmt::format("a component listed by \"{}\" names another object", object->name);
                // The reverse of the first walk: it finds components that an object owns but the
                // world does not list. The range test comes first because a wrong index may lie
                // past the end.
                if (c->registryIndex >= s.components.size() || s.components[c->registryIndex] != c.get())
                    return fmt::format("a component of \"{}\" is missing from the component list",
                                       object->name);
            }
        }
    }
    // Alive() is asked before the pointer is followed, since the object may have been freed while
    // its entry was still waiting.
    for (const ObjectRef& ref : s.pendingDestroy)
        if (ref.Alive() && !ref.object->IsDestroyed())
            return fmt::format("\"{}\" waits for destruction without its request mark",
                               ref.object->GetName());
    return {};
}

// `where` names the step just finished, so the rule was broken after the previous check and no
// later than that step.
void WorldAccess::ValidateLifecycleLists(const char* where) {
    const std::string broken = FindBrokenLifecycleRule();
    if (broken.empty()) return;
    std::fprintf(stderr, "lifecycle lists broken after %s: %s\n", where, broken.c_str());
    std::abort();
}

#endif

}  // namespace engine::detail
