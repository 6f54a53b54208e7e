// Characters on our physics layer against the same bodies and forces on Bullet driven directly, in
// one run; and the allocations of the occluder rays per frame.
//
//   orn_bench_world --benchmark_counters_tabular=true
//
// BM_OrnCharacters / BM_BulletDirect is the overhead of the component layer (goal: at most 1.2).
#include <cmath>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>
#include <glm/geometric.hpp>

#include "bench/support/Ratios.h"
#include "bench/tasks/AllocationCounter.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "shell/world/CharacterComponent.h"
#include "shell/world/TransparentRayComponent.h"
#include "shell/world/WorldMath.h"

namespace {

constexpr int kCharacters = 500;
// At kStep = 0.02 s, 1000 steps make 20 simulated seconds per iteration.
constexpr int kSteps = 1000;
constexpr float kStep = 0.02f;
constexpr float kFloor = 100.0f;

// Each character walks its own way: directions spread around the circle, turning halfway.
glm::vec3 Direction(int i, int step) {
    // Gives a unit vector on the ground plane. Character 125 of 500 gets a quarter turn and first
    // walks along +z; from step 501 on, 1.5 radians (about 86 degrees) are added for everyone.
    const float a = 6.2831853f * float(i) / kCharacters + (step > kSteps / 2 ? 1.5f : 0.0f);
    return {std::cos(a), 0, std::sin(a)};
}

glm::vec3 Start(int i) {
    const int side = 23;  // a 23 x 23 grid, 4 units apart, inside the 100 x 100 floor
    // Integer division makes side / 2 equal 11, so the columns run from -44 to 44 and stay within
    // the floor's edges at -50 and 50. Character 499 has column 16 and row 21, hence x = 20 and z
    // = 40. The grid has 529 places, so a kCharacters above that would add rows beyond the 23rd.
    // The height of 0.01 starts the feet just above the floor's top at y = 0.
    return {(i % side - side / 2) * 4.0f, 0.01f, (i / side - side / 2) * 4.0f};
}

void BM_OrnCharacters(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        // Every iteration starts from an empty world, built while the clock is paused, so bodies
        // from the previous run cannot add to the load.
        engine::World::Reset();
        engine::SceneObject* floor = engine::SceneObject::Create("floor");
        floor->GetNode().SetPosition({0, -0.5f, 0});
        floor->AddComponent<engine::BoxCollider>()->SetSize({kFloor, 1, kFloor});
        std::vector<CharacterComponent*> characters;
        for (int i = 0; i < kCharacters; ++i) {
            engine::SceneObject* o = engine::SceneObject::Create("c");
            o->GetNode().SetPosition(Start(i));
            engine::SceneObject::Create("model", &o->GetNode())->AddComponent<engine::Animator>();
            auto* c = o->AddComponent<CharacterComponent>();
            c->SetSize(2, 0.5f);
            c->MoveSpeed = 5;
            c->State.IsRotate = true;  // the direct baseline does not turn bodies either
            characters.push_back(c);
        }
        engine::FrameLoop::Step(kStep);  // first-frame calls
        state.ResumeTiming();
        for (int s = 0; s < kSteps; ++s) {
            for (int i = 0; i < kCharacters; ++i) {
                const glm::vec3 d = Direction(i, s);
                // Directions are set for all characters before the one frame step that moves them,
                // in the same order as the direct version applies its forces.
                characters[i]->State.SetMoveDir(d.x, d.z);
            }
            engine::FrameLoop::Step(kStep);
        }
    }
    engine::World::Reset();
    state.counters["steps"] = kSteps;
}

void BM_BulletDirect(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        // The world keeps pointers to these four helpers. Locals are destroyed in reverse order,
        // so declaring them first lets them outlive it.
        btDefaultCollisionConfiguration config;
        btCollisionDispatcher dispatcher(&config);
        btDbvtBroadphase broadphase;
        btSequentialImpulseConstraintSolver solver;
        btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
        world.setGravity({0, -9.81f, 0});
        // Split impulse corrects penetration apart from the real velocities, so pushing a body out
        // of the floor does not add momentum.
        world.getSolverInfo().m_splitImpulse = 1;
        // Bullet takes half extents, so this is the same 100 x 1 x 100 floor as above; centred at
        // y = -0.5, its top lies at 0.
        btBoxShape floorShape({kFloor / 2, 0.5f, kFloor / 2});
        btCollisionObject floorObject;
        floorObject.setCollisionShape(&floorShape);
        floorObject.setWorldTransform(btTransform(btQuaternion::getIdentity(), {0, -0.5f, 0}));
        world.addCollisionObject(&floorObject);
        // The height counts only the distance between the two sphere centres: 1 plus two radii of
        // 0.5 gives a capsule 2 tall, matching SetSize(2, 0.5f). The child transform below lifts
        // it by 1, which puts the body's origin at the feet.
        btCapsuleShape capsule(0.5f, 1.0f);
        btCompoundShape compound;
        compound.addChildShape(btTransform(btQuaternion::getIdentity(), {0, 1, 0}), &capsule);
        btVector3 inertia;
        // All bodies share one shape and a mass of 1, so a single inertia serves them all.
        compound.calculateLocalInertia(1, inertia);
        std::vector<std::unique_ptr<btRigidBody>> bodies;
        for (int i = 0; i < kCharacters; ++i) {
            btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, &compound, inertia);
            auto b = std::make_unique<btRigidBody>(info);
            const glm::vec3 p = Start(i);
            // Without a motion state the body begins at the identity transform, so it is placed
            // here, before it joins the world.
            b->setWorldTransform(btTransform(btQuaternion::getIdentity(), {p.x, p.y, p.z}));
            // Bodies that fall asleep are skipped by the simulation, which would make the baseline
            // cheaper than the work it stands for.
            b->setActivationState(DISABLE_DEACTIVATION);
            world.addRigidBody(b.get());
            bodies.push_back(std::move(b));
        }
        state.ResumeTiming();
        for (int s = 0; s < kSteps; ++s) {
            for (int i = 0; i < kCharacters; ++i) {
                btRigidBody& b = *bodies[i];
                const btVector3 bv = b.getLinearVelocity();
                // The same force the character computes: its velocity swung towards the wanted
                // direction, at MoveSpeed * IceForce + IceForceFix; drag 1 and 2 as linear losses.
                glm::vec3 v = Orn::detail::SlerpVector({bv.x(), bv.y(), bv.z()}, Direction(i, s), kStep * 35);
                // Normalising a vector of almost no length would divide by nearly zero and spread
                // NaN into the body, so the wanted direction is used instead.
                if (glm::length(v) < 1e-6f) v = Direction(i, s);
                // The force is 5 * 800 + 100 = 4100. On a mass of 1 for 0.02 s that alone would
                // add 82 units per second, which is why the speed limit after the step matters.
                v = glm::normalize(v) * (5 * 800.0f + 100);
                // The loss is a factor of 0.98 per step here and 0.96 for the spin below. The
                // force is only gathered now and takes effect in stepSimulation, so drag does not
                // reduce the push of the same step.
                b.setLinearVelocity(bv * (1 - kStep));
                b.setAngularVelocity(b.getAngularVelocity() * (1 - 2 * kStep));
                b.applyCentralForce({v.x, v.y, v.z});
            }
            // With zero substeps Bullet advances exactly once by kStep, without saving up time or
            // interpolating. It also clears the applied forces, so the loop above has to apply
            // them anew each step.
            world.stepSimulation(kStep, 0, kStep);
            for (auto& b : bodies) {
                const btVector3 v = b->getLinearVelocity();
                // Scaling by limit over length keeps the direction: a speed of 100 is multiplied
                // by 0.25 and becomes 25.
                if (v.length() > 25) b->setLinearVelocity(v * (25 / v.length()));
                const btVector3 w = b->getAngularVelocity();
                if (w.length() > 30) b->setAngularVelocity(w * (30 / w.length()));
            }
        }
        state.PauseTiming();
        // The world holds plain pointers and owns none of these objects. The bodies and the floor
        // are declared after it and destroyed before it, so they must be taken out first or its
        // destructor would touch freed memory.
        for (auto& b : bodies) world.removeRigidBody(b.get());
        world.removeCollisionObject(&floorObject);
        state.ResumeTiming();
    }
    state.counters["steps"] = kSteps;
}

// Frames of a camera whose fan of rays keeps five walls see-through: after the first frame has
// tracked them, no frame allocates.
void BM_OccluderRays(benchmark::State& state) {
    engine::World::Reset();
    engine::SceneObject* camera = engine::SceneObject::Create("camera");
    camera->GetNode().SetPosition({0, 1, 0});
    auto* rays = camera->AddComponent<TransparentRayComponent>();
    engine::SceneObject* hero = engine::SceneObject::Create("hero");
    hero->GetNode().SetPosition({0, -1.5f, 12});
    rays->targetObject = &hero->GetNode();
    for (int i = 0; i < 5; ++i) {
        engine::SceneObject* wall = engine::SceneObject::Create("wall");
        // The walls stand at z = 1, 3, 5, 7 and 9, all between the camera at 0 and the hero at 12.
        wall->GetNode().SetPosition({0, 0, 1.0f + 2 * i});
        wall->AddComponent<engine::BoxCollider>()->SetSize({6, 6, 0.2f});
        auto* r = wall->AddComponent<engine::Renderer>();
        auto m = std::make_shared<engine::Material>("brick", "Standard");
        m->SetVector("_Color", {1, 1, 1, 1});
        r->SetSharedMaterials({m});
    }
    // Both steps come before the counter is read, so what is allocated while the walls become
    // tracked stays out of the result.
    engine::FrameLoop::Step(kStep);
    engine::FrameLoop::Step(kStep);
    long frames = 0;
    const std::uint64_t before = bench::Allocations();
    for (auto _ : state) {
        engine::FrameLoop::Step(kStep);
        ++frames;
    }
    // Read before the counters are filled in, because adding entries to state.counters allocates
    // too.
    const std::uint64_t allocated = bench::Allocations() - before;
    // Few allocations mean little if nothing is tracked, so the size is reported beside them.
    state.counters["tracked"] = static_cast<double>(rays->transparentDic.size());
    state.counters["allocs_per_frame"] = frames ? double(allocated) / double(frames) : 0.0;
    engine::World::Reset();
}

}  // namespace

// The iteration count is fixed because one iteration already covers 500 x 1000 character steps;
// the library would otherwise search for a count itself.
BENCHMARK(BM_OrnCharacters)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BulletDirect)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OccluderRays)->Unit(benchmark::kMicrosecond);
// Our characters over Bullet driven directly (goal <= 1.2).
int main(int argc, char** argv) {
    return orn_bench::RunWithRatios(argc, argv,
                                    {
                                        {"characters", "BM_OrnCharacters", "BM_BulletDirect", "cpu"},
                                    });
}
