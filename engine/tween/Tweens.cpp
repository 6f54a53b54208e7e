/*
 * Runs tweens out of one shared pool of slots. Creating a tween reads its start value once, claims
 * a slot and returns its index and generation; later calls on that handle act only while both
 * still match a running slot. The first creation also registers the frame hook, which takes the
 * running slots through ease, interpolation and setter. A slot is given back by Release, directly
 * when stopped or through Finish, which writes the end value first. Completion callbacks may
 * create or stop tweens, so the slot is given up before its callback runs.
 */
#include "engine/tween/Tweens.h"

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/FrameLoop.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace engine::tween {

namespace {

// Setters are kept in their own type, so a step makes one indirect call and interpolates only the
// components the value has.
using Kind = std::uint8_t;
// Selects the setter to call and how many components of the vec4 are used, so a slot's kind must
// match the setter that was filled in.
constexpr Kind kFloat = 0, kInt = 1, kVec2 = 2, kVec3 = 3, kVec4 = 4;

struct Slot {
    std::uint32_t generation = 1;
    bool active = false;
    // Tells a tween that never had a target from one whose target has died; the guard alone is
    // empty in both cases.
    bool hasTarget = false;
    Kind kind = kFloat;
    Ease ease = Ease::Linear;
    float duration = 0;
    float elapsed = 0;
    // Narrower kinds sit in the first components with the rest zero, so one Lerp serves the
    // integer and vector kinds.
    glm::vec4 start{0.0f};
    glm::vec4 end{0.0f};
    std::function<void(float)> setFloat;
    std::function<void(int)> setInt;
    std::function<void(glm::vec2)> setVec2;
    std::function<void(glm::vec3)> setVec3;
    std::function<void(glm::vec4)> setVec4;
    std::function<void()> onComplete;
    // Compared by address in Kill(target); whether the object still lives is asked of the guard.
    const Object* target = nullptr;
    Handle<Object> guard;
};

struct Pool {
    // Slots live in fixed blocks that never move: a setter or a callback that starts a tween must not
    // move the slot whose setter is running. Blocks are walked directly, as fast as one array.
    static constexpr std::size_t kBlock = 256;
    struct Slots {
        std::vector<std::unique_ptr<std::array<Slot, kBlock>>> blocks;
        std::size_t count = 0;
        std::size_t size() const { return count; }
        // Index 300 is element 44 of block 1.
        Slot& operator[](std::size_t i) { return (*blocks[i / kBlock])[i % kBlock]; }
        void emplace_back() {
            // True for the very first slot (0 == 0), then again at 256, 512 and so on.
            if (count == blocks.size() * kBlock)
                blocks.push_back(std::make_unique<std::array<Slot, kBlock>>());
            ++count;
        }
    } slots;
    std::vector<std::uint32_t> freeSlots;
    std::size_t active = 0;
    HookId hook = 0;
};

Pool& GetPool() {
    static Pool pool;
    return pool;
}

// Null for a default handle (generation 0), a free slot or a reused one. A handle with index 3 and
// generation 1 stops matching once slot 3 is released, as its generation is then 2.
Slot* Resolve(std::uint32_t index, std::uint32_t generation) {
    Pool& pool = GetPool();
    if (generation == 0 || index >= pool.slots.size()) return nullptr;
    Slot& slot = pool.slots[index];
    return slot.active && slot.generation == generation ? &slot : nullptr;
}

// The slot must be active: a second release would lower the active count twice and list the index
// as free twice.
void Release(std::uint32_t index) {
    Pool& pool = GetPool();
    Slot& slot = pool.slots[index];
    slot.active = false;
    ++slot.generation;
    // Generation 0 is kept for handles that name nothing, so the counter skips it when it wraps.
    if (slot.generation == 0) slot.generation = 1;
    // Dropping the callbacks frees what they captured; the slot's storage itself is kept.
    slot.setFloat = nullptr;
    slot.setInt = nullptr;
    slot.setVec2 = nullptr;
    slot.setVec3 = nullptr;
    slot.setVec4 = nullptr;
    slot.onComplete = nullptr;
    slot.guard = Handle<Object>();
    slot.target = nullptr;
    --pool.active;
    pool.freeSlots.push_back(index);
}

// Calls the setter of the slot's kind; an empty std::function there would throw
// std::bad_function_call.
void Apply(const Slot& slot, const glm::vec4& v) {
    switch (slot.kind) {
        case kFloat:
            slot.setFloat(v.x);
            break;
        case kInt:
            // lround goes to the nearest whole number, where the cast alone would cut 2.9 down to
            // 2.
            slot.setInt(static_cast<int>(std::lround(v.x)));
            break;
        case kVec2:
            slot.setVec2({v.x, v.y});
            break;
        case kVec3:
            slot.setVec3({v.x, v.y, v.z});
            break;
        default:
            slot.setVec4(v);
            break;
    }
}

// Exceptions end here, so a failing callback does not keep the tweens after it from being stepped.
void RunCallback(std::function<void()>& callback) {
    if (!callback) return;
    try {
        callback();
    } catch (const std::exception& e) {
        Log::Exception(e);
    } catch (...) {
        Log::Exception("unknown error in a tween completion callback");
    }
}

// Writes the end value, frees the slot, then runs the callback (which may create tweens and so
// reuse the slot or grow the pool).
void Finish(std::uint32_t index) {
    Slot& slot = GetPool().slots[index];
    // Moved out first, since Release clears the slot's callback and a new tween may take the slot
    // while this one runs.
    std::function<void()> callback = std::move(slot.onComplete);
    slot.onComplete = nullptr;
    // The end value is written before the slot is released, because the setter lives in it.
    Apply(slot, slot.end);
    Release(index);
    RunCallback(callback);
}

void EnsureHook() {
    Pool& pool = GetPool();
    // A nonzero id means the hook is in place, so the update is registered once however many
    // tweens are created.
    if (pool.hook) return;
    pool.hook = FrameLoop::AddHook(FramePhase::Tweens, [] { Tweens::Update(Time::GetDeltaTime()); });
}

glm::vec4 Lerp(const glm::vec4& a, const glm::vec4& b, float t) {
    return a + (b - a) * t;
}

}  // namespace

Tween& Tween::SetEase(Ease ease) {
    if (Slot* s = Resolve(index, generation)) s->ease = ease;
    return *this;
}

Tween& Tween::OnComplete(std::function<void()> callback) {
    if (Slot* s = Resolve(index, generation)) s->onComplete = std::move(callback);
    return *this;
}

Tween& Tween::SetTarget(const Object* target) {
    if (Slot* s = Resolve(index, generation)) {
        s->target = target;
        s->hasTarget = target != nullptr;
        s->guard = const_cast<Object*>(target);
    }
    return *this;
}

Tween& Tween::From() {
    if (Slot* s = Resolve(index, generation)) {
        // With a current value of 1 and a given end of 0, the tween now runs from 0 to 1, and 0 is
        // written here without waiting for the next step.
        std::swap(s->start, s->end);
        s->elapsed = 0;
        Apply(*s, s->start);
    }
    return *this;
}

bool Tween::IsActive() const {
    return Resolve(index, generation) != nullptr;
}

// Without completion the value stays where the last step left it.
void Tween::Kill(bool complete) {
    if (!Resolve(index, generation)) return;
    if (complete)
        Finish(index);
    else
        Release(index);
}

// Takes the most recently freed slot, or appends one when none is free. The slot keeps its
// generation, which Release has already moved on, so handles to its former tween stay stale.
Tween Tweens::Add(std::uint8_t kind, glm::vec4 start, glm::vec4 end, float duration, Setters setters) {
    EnsureHook();
    Pool& pool = GetPool();
    std::uint32_t index;
    if (!pool.freeSlots.empty()) {
        index = pool.freeSlots.back();
        pool.freeSlots.pop_back();
    } else {
        index = static_cast<std::uint32_t>(pool.slots.size());
        pool.slots.emplace_back();
    }
    Slot& slot = pool.slots[index];
    slot.active = true;
    slot.ease = Ease::Linear;
    // Elapsed time would never reach an infinite or not-a-number duration, so it becomes 0 and the
    // tween ends at its next step.
    slot.duration = std::isfinite(duration) ? duration : 0.0f;
    slot.elapsed = 0;
    slot.start = start;
    slot.end = end;
    slot.kind = kind;
    slot.setFloat = std::move(setters.f);
    slot.setInt = std::move(setters.i);
    slot.setVec2 = std::move(setters.v2);
    slot.setVec3 = std::move(setters.v3);
    slot.setVec4 = std::move(setters.v4);
    slot.hasTarget = false;
    ++pool.active;
    return Tween(index, slot.generation);
}

Tween Tweens::To(std::function<float()> getter, std::function<void(float)> setter, float end,
                 float duration) {
    Setters setters;
    setters.f = std::move(setter);
    // The getter is called here and not kept. It runs before Add claims a slot, so if it throws
    // the pool is unchanged.
    return Add(kFloat, {getter(), 0, 0, 0}, {end, 0, 0, 0}, duration, std::move(setters));
}

Tween Tweens::To(std::function<int()> getter, std::function<void(int)> setter, int end, float duration) {
    Setters setters;
    setters.i = std::move(setter);
    return Add(kInt, {static_cast<float>(getter()), 0, 0, 0}, {static_cast<float>(end), 0, 0, 0}, duration,
               std::move(setters));
}

Tween Tweens::To(std::function<glm::vec2()> getter, std::function<void(glm::vec2)> setter, glm::vec2 end,
                 float duration) {
    Setters setters;
    setters.v2 = std::move(setter);
    return Add(kVec2, {getter(), 0, 0}, {end, 0, 0}, duration, std::move(setters));
}

Tween Tweens::To(std::function<glm::vec3()> getter, std::function<void(glm::vec3)> setter, glm::vec3 end,
                 float duration) {
    Setters setters;
    setters.v3 = std::move(setter);
    return Add(kVec3, {getter(), 0}, {end, 0}, duration, std::move(setters));
}

Tween Tweens::To(std::function<glm::vec4()> getter, std::function<void(glm::vec4)> setter, glm::vec4 end,
                 float duration) {
    Setters setters;
    setters.v4 = std::move(setter);
    return Add(kVec4, getter(), end, duration, std::move(setters));
}

void Tweens::Update(float deltaSeconds) {
    Pool& pool = GetPool();
    // Tweens created by callbacks during this step start with the next one.
    const std::size_t count = pool.slots.size();
    for (std::size_t block = 0; block * Pool::kBlock < count; ++block) {
        // Stays valid while callbacks grow the pool: the vector of block pointers may move, the
        // block does not.
        Slot* slots = pool.slots.blocks[block]->data();
        // With 300 slots, block 0 gives 256 and block 1 the remaining 44.
        const std::size_t inBlock = std::min(Pool::kBlock, count - block * Pool::kBlock);
        for (std::size_t j = 0; j < inBlock; ++j) {
            Slot& slot = slots[j];
            if (!slot.active) continue;
            const auto index = static_cast<std::uint32_t>(block * Pool::kBlock + j);
            // Checked before the setter runs, as the setter may point into the destroyed target.
            // No end value is written and no callback runs.
            if (slot.hasTarget && !slot.guard) {
                Release(index);
                continue;
            }
            slot.elapsed += deltaSeconds;
            // With elapsed at zero or more, this also catches durations of zero or less, so the
            // division below has a positive divisor.
            if (slot.elapsed >= slot.duration) {
                Finish(index);
                continue;
            }
            // May lie outside 0..1 for the back curves; the interpolation then runs past the start
            // or the end.
            const float eased = Evaluate(slot.ease, slot.elapsed / slot.duration);
            if (slot.kind == kFloat)
                slot.setFloat(slot.start.x + (slot.end.x - slot.start.x) * eased);
            else
                Apply(slot, Lerp(slot.start, slot.end, eased));
        }
    }
}

std::size_t Tweens::Kill(const Object* target, bool complete) {
    if (!target) return 0;
    Pool& pool = GetPool();
    std::size_t stopped = 0;
    // The size is read on every turn, because a completion callback may append slots.
    for (std::size_t i = 0; i < pool.slots.size(); ++i) {
        const Slot& slot = pool.slots[i];
        if (!slot.active || slot.target != target) continue;
        ++stopped;
        if (complete)
            Finish(static_cast<std::uint32_t>(i));
        else
            Release(static_cast<std::uint32_t>(i));
    }
    return stopped;
}

// No end values are written and no completion callbacks run.
std::size_t Tweens::KillAll() {
    Pool& pool = GetPool();
    std::size_t stopped = 0;
    for (std::size_t i = 0; i < pool.slots.size(); ++i)
        if (pool.slots[i].active) {
            Release(static_cast<std::uint32_t>(i));
            ++stopped;
        }
    return stopped;
}

std::size_t Tweens::ActiveCount() {
    return GetPool().active;
}

// The count covers all slots, running ones included. New slots go straight on the free list for
// Add to take: Reserve(300) on an empty pool allocates two blocks and lists 300 indices.
void Tweens::Reserve(std::size_t count) {
    Pool& pool = GetPool();
    // Room for every index, so that Release need not allocate while the pool stays within this
    // count.
    pool.freeSlots.reserve(count);
    while (pool.slots.size() < count) {
        pool.freeSlots.push_back(static_cast<std::uint32_t>(pool.slots.size()));
        pool.slots.emplace_back();
    }
}

}  // namespace engine::tween
