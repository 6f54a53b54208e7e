/*
 * Walks the pools, the managers' roots and the trees below them, and aborts at the first condition
 * that fails. ValidateRuntime takes the pools first, then ValidateManagers goes through the root
 * slots and ValidateTree descends the child lists, and the stepping stack comes last. Because a
 * failed Check never returns, later checks may rely on earlier ones, such as following a pointer
 * already found not to be null. The walk only reads the runtime's state.
 */
#include "shell/tasks/detail/Validation.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "shell/tasks/RoutineManager.h"

namespace Orn::Tasks::Internal {

namespace {

[[noreturn]] void Broken(const char* invariant, const void* where, std::uint64_t id) {
    std::fprintf(stderr, "task runtime invariant broken: %s (object %p, id %llu)\n", invariant, where,
                 static_cast<unsigned long long>(id));
    // abort() need not flush open streams, so the message is pushed out first.
    std::fflush(stderr);
    std::abort();
}

// The arguments are evaluated even when the condition holds, so a caller may only pass an id it
// can already read.
void Check(bool holds, const char* invariant, const void* where = nullptr, std::uint64_t id = 0) {
    if (!holds) Broken(invariant, where, id);
}

// Free stacks hold only this pool's free objects, each once, and the counts add up. Walks the free
// objects, not every object ever made, so that its cost follows what is in use.
template <class I, class F>
void ValidatePool(const TypedPool<I>& pool, const char* name, F&& eachFree) {
    std::size_t free = 0;
    // Gathers the objects of all the stacks together, so one that sits on two different stacks is
    // found as well.
    std::vector<const I*> seen;
    for (const auto& stack : TaskRuntimeAccess::FreeStacks(pool)) {
        for (const I* object : stack) {
            Check(TaskRuntimeAccess::IsFree(*object), "an object on a free stack is marked live", object);
            eachFree(*object);
            seen.push_back(object);
            ++free;
        }
    }
    std::sort(seen.begin(), seen.end());
    Check(std::adjacent_find(seen.begin(), seen.end()) == seen.end(), "an object is on the free stacks twice",
          name);
    const std::size_t owned = TaskRuntimeAccess::Made(pool).size();
    // With 10 made, 3 free and 1 forgotten, 6 must be live. The sign is tested first because the
    // cast would turn a negative count into a huge one.
    Check(pool.LiveCount() >= 0 &&
              static_cast<std::size_t>(pool.LiveCount()) == owned - free - TaskRuntimeAccess::Forgotten(pool),
          "the live count does not match the objects made and free", name);
}

}  // namespace

void TaskRuntimeAccess::ValidateRoutine(const RoutineBase& r) {
    const std::uint64_t id = r.id;
    // A free routine must be back in its blank state; the rules for live ones do not apply to it,
    // hence the early return.
    if (IsFree(r)) {
        Check(r.id == 0 && r.incarnation == 0, "a free routine has an id", &r, id);
        Check(r.GetState() == RoutineBase::State::NotStarted,
              "a free routine is not in the not-started state", &r, id);
        Check(!r.parent && !r.manager && r.children.empty(), "a free routine is still in a tree", &r, id);
        Check(!r.stepState, "a free routine holds a state machine", &r, id);
        Check(!r.onFinish && !r.onStop, "a free routine keeps a continuation or stop handler", &r, id);
        Check(r.rootSlot == -1, "a free routine holds a root slot", &r, id);
        return;
    }
    // nextId is an exclusive bound: when it is 8, incarnations 1 to 7 pass.
    Check(r.incarnation != 0 && r.incarnation < RoutineBase::nextId,
          "a live routine's incarnation was never handed out", &r, id);
    Check(r.id == 0 || r.id == r.incarnation, "a live routine's id differs from its incarnation", &r, id);
    Check(r.finishedChildren <= r.children.size(), "a routine counts more finished children than it has", &r,
          id);
    // Finished children form a prefix of the list: with a count of 2, entries 0 and 1 must be
    // completed, and later ones are not looked at.
    for (std::size_t i = 0; i < r.finishedChildren && i < r.children.size(); ++i)
        Check(r.children[i]->IsCompleted(), "a child counted as finished has not finished", &r, id);
    for (const RoutineBase* child : r.children) {
        Check(!IsFree(*child), "a child in a list is free", child, child->id);
        Check(child->parent == &r, "a child's parent does not list it", child, child->id);
    }
    // The loop above checks the links downwards, this checks them upwards. Counting exactly one
    // catches a missing entry and a double one.
    if (r.parent) {
        Check(!IsFree(*r.parent), "a routine's parent is free", &r, id);
        const auto& siblings = r.parent->children;
        Check(std::count(siblings.begin(), siblings.end(), &r) == 1,
              "a routine is not listed once by its parent", &r, id);
        Check(r.rootSlot == -1, "a child also holds a root slot", &r, id);
    }
    if (r.rootSlot >= 0) {
        Check(r.manager != nullptr, "a root has no manager", &r, id);
        const auto& roots = r.manager->roots;
        Check(static_cast<std::size_t>(r.rootSlot) < roots.size() && roots[r.rootSlot] == &r,
              "a root's slot does not hold it", &r, id);
    }
    if (r.stepState)
        Check(!IsFree(*r.stepState->holder), "a live routine's state machine holder is free", &r, id);
}

// Checks a routine before its children, so the recursion only enters children already found live
// and pointing back to it. A root has depth 0.
void TaskRuntimeAccess::ValidateTree(const RoutineBase& r, int depth) {
    ValidateRoutine(r);
    Check(depth < 1'000'000, "a routine tree has a cycle", &r, r.id);
    for (const RoutineBase* child : r.children) ValidateTree(*child, depth + 1);
}

void TaskRuntimeAccess::ValidateManagers() {
    for (const RoutineManager* m = RoutineManager::firstManager; m; m = m->nextManager) {
        for (std::size_t i = 0; i < m->roots.size(); ++i) {
            const RoutineBase* root = m->roots[i];
            if (!root) {
                // The hint is a lower bound: with a hint of 3, slot 1 must be taken, while slot 3
                // may be empty or not.
                Check(i >= m->firstFreeHint, "an empty root slot lies below the first-free hint", m, i);
                continue;
            }
            Check(static_cast<std::int32_t>(i) <= m->maxRoot, "a root lies above the highest root slot", root,
                  root->id);
            // Needed before the descent, because ValidateRoutine accepts a free routine that is
            // properly blank.
            Check(!IsFree(*root), "a root slot holds a free routine", root, root->id);
            Check(root->rootSlot == static_cast<std::int32_t>(i) && root->manager == m,
                  "a root does not know its slot", root, root->id);
            ValidateTree(*root, 0);
        }
    }
}

// Inside an operation the stack may hold routines. In a normal build the depth stays 0, so there
// the stack is checked on every call.
void TaskRuntimeAccess::ValidateStack() {
    if (runtimeOperationDepth == 0)
        Check(RoutineBase::steppingStack.empty(), "the stepping stack is not empty outside any step");
}

void ValidateRuntime() {
    ValidatePool(TaskRuntimeAccess::RoutinePool(), "routine pool",
                 [](const RoutineBase& r) { TaskRuntimeAccess::ValidateRoutine(r); });
    // Holders and resumers get the pool checks only, so their callbacks for free objects do
    // nothing.
    ValidatePool(TaskRuntimeAccess::StateMachinePool(), "state machine pool", [](const auto&) {});
    ValidatePool(TaskRuntimeAccess::ResumerPool(), "resumer pool", [](const auto&) {});
    TaskRuntimeAccess::ValidateManagers();
    TaskRuntimeAccess::ValidateStack();
}

}  // namespace Orn::Tasks::Internal
