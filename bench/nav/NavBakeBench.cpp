// Bake time of a level's navigation mesh: a 100 m x 100 m floor with 200 box obstacles, collected
// from the level's colliders and built with Recast, against two baselines in the same run: the
// same floor without obstacles, and the Recast build alone on the already collected triangles.
//
//   orn_bench_nav --benchmark_counters_tabular=true
//
// BM_BakeLevel - BM_BuildOnly is what collecting the colliders costs.
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshSurface.h"
#include "engine/physics/Collider.h"

namespace {

engine::NavMeshSurface* MakeLevel(int obstacles) {
    engine::World::Reset();
    engine::SceneObject* floor = engine::SceneObject::Create("Floor");
    floor->GetNode().SetPosition({0, -0.5f, 0});
    floor->AddComponent<engine::BoxCollider>()->SetSize({100, 1, 100});
    std::mt19937 random(25);
    std::uniform_real_distribution<float> place(-46.0f, 46.0f), side(0.5f, 3.0f), tall(0.5f, 3.0f);
    for (int i = 0; i < obstacles; ++i) {
        engine::SceneObject* o = engine::SceneObject::Create("Obstacle");
        const float h = tall(random);
        o->GetNode().SetPosition({place(random), h * 0.5f, place(random)});
        o->AddComponent<engine::BoxCollider>()->SetSize({side(random), h, side(random)});
    }
    auto* surface = engine::SceneObject::Create("Navigation")->AddComponent<engine::NavMeshSurface>();
    surface->settings.agentRadius = 0.4f;
    return surface;
}

void Bake(benchmark::State& state, int obstacles) {
    engine::NavMeshSurface* surface = MakeLevel(obstacles);
    for (auto _ : state) {
        surface->Bake();
        benchmark::DoNotOptimize(surface->GetMesh());
    }
    state.counters["polygons"] = static_cast<double>(surface->GetMesh()->GetPolygonCount());
    state.counters["triangles"] = static_cast<double>(surface->GetBakedIndices().size() / 3);
    engine::NavMesh::SetActive(nullptr);
    engine::World::Reset();
}

void BM_BakeLevel(benchmark::State& state) {
    Bake(state, 200);
}
BENCHMARK(BM_BakeLevel)->Unit(benchmark::kMillisecond);

void BM_BakeEmptyFloor(benchmark::State& state) {
    Bake(state, 0);
}
BENCHMARK(BM_BakeEmptyFloor)->Unit(benchmark::kMillisecond);

void BM_BuildOnly(benchmark::State& state) {
    engine::NavMeshSurface* surface = MakeLevel(200);
    std::vector<glm::vec3> vertices;
    std::vector<std::uint32_t> indices;
    engine::NavMeshSurface::CollectStaticGeometry(*surface, vertices, indices);
    engine::NavMeshBuildSettings settings = surface->settings;
    for (auto _ : state) benchmark::DoNotOptimize(engine::NavMesh::Build(vertices, indices, settings));
    engine::World::Reset();
}
BENCHMARK(BM_BuildOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
