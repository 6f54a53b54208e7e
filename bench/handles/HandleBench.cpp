// The engine's weak handle against the shared-block handle it replaced, in one run: making and
// dropping objects, copying handles, asking a handle whether its object is still there, and
// requesting an object's destruction. The
// baseline keeps a shared "life" block per object and a shared pointer to it in every handle.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/support/Ratios.h"
#include "engine/core/Object.h"

namespace {

class Thing : public engine::Object {
public:
    Thing() : Object("thing") {}
    using Object::MarkDestroyed;
};

namespace baseline {

struct Life {
    bool alive = true;
    bool destroyRequested = false;
};

// Shaped like an engine object (virtual, named) so that only the handle bookkeeping differs.
class Thing {
public:
    Thing() : name("thing"), life(std::make_shared<Life>()) {}
    virtual ~Thing() { life->alive = false; }
    void MarkDestroyed() { life->destroyRequested = true; }
    std::string name;
    std::shared_ptr<Life> life;
};

class Handle {
public:
    Handle() = default;
    explicit Handle(Thing* t) : ptr(t), life(t->life) {}
    explicit operator bool() const { return life && life->alive && !life->destroyRequested; }
    Thing* Get() const { return *this ? ptr : nullptr; }

private:
    Thing* ptr = nullptr;
    std::shared_ptr<const Life> life;
};

}  // namespace baseline

constexpr int kObjects = 1000;

template <class T>
void MakeAndDrop(benchmark::State& state) {
    std::vector<std::unique_ptr<T>> objects(kObjects);
    for (auto _ : state) {
        for (auto& o : objects) o = std::make_unique<T>();
        for (auto& o : objects) o.reset();
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(MakeAndDrop<Thing>)->Name("MakeAndDrop/engine");
BENCHMARK(MakeAndDrop<baseline::Thing>)->Name("MakeAndDrop/baseline");

template <class T, class H>
void CopyHandles(benchmark::State& state) {
    std::vector<std::unique_ptr<T>> objects;
    std::vector<H> handles;
    for (int i = 0; i < kObjects; ++i) {
        objects.push_back(std::make_unique<T>());
        handles.emplace_back(objects.back().get());
    }
    std::vector<H> copies(kObjects);
    for (auto _ : state) {
        for (int i = 0; i < kObjects; ++i) copies[i] = handles[i];
        benchmark::DoNotOptimize(copies.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(CopyHandles<Thing, engine::Handle<Thing>>)->Name("CopyHandles/engine");
BENCHMARK(CopyHandles<baseline::Thing, baseline::Handle>)->Name("CopyHandles/baseline");

// Half of the objects are gone, so the answer is not always the same.
template <class T, class H>
void ResolveHandles(benchmark::State& state) {
    std::vector<std::unique_ptr<T>> objects;
    std::vector<H> handles;
    for (int i = 0; i < kObjects; ++i) {
        objects.push_back(std::make_unique<T>());
        handles.emplace_back(objects.back().get());
    }
    for (int i = 0; i < kObjects; i += 2) objects[i].reset();
    for (auto _ : state) {
        int alive = 0;
        for (const auto& h : handles) alive += h.Get() != nullptr;
        benchmark::DoNotOptimize(alive);
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(ResolveHandles<Thing, engine::Handle<Thing>>)->Name("ResolveHandles/engine");
BENCHMARK(ResolveHandles<baseline::Thing, baseline::Handle>)->Name("ResolveHandles/baseline");

// Requesting destruction: the engine also keeps the object's name beside its slot, for messages
// about handles that outlive it; the baseline only sets its flag.
template <class T>
void RequestDestruction(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::unique_ptr<T>> objects(kObjects);
        for (auto& o : objects) o = std::make_unique<T>();
        state.ResumeTiming();
        for (auto& o : objects) o->MarkDestroyed();
        state.PauseTiming();
        objects.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(RequestDestruction<Thing>)->Name("RequestDestruction/engine");
BENCHMARK(RequestDestruction<baseline::Thing>)->Name("RequestDestruction/baseline");

}  // namespace

// The engine's handle over the shared-block one.
int main(int argc, char** argv) {
    return orn_bench::RunWithRatios(
        argc, argv,
        {
            {"make_and_drop", "MakeAndDrop/engine", "MakeAndDrop/baseline", "cpu"},
            {"copy_handles", "CopyHandles/engine", "CopyHandles/baseline", "cpu"},
            {"resolve_handles", "ResolveHandles/engine", "ResolveHandles/baseline", "cpu"},
            {"request_destruction", "RequestDestruction/engine", "RequestDestruction/baseline", "cpu"},
        });
}
