/*
 * Runs Lua against the bound world classes and checks both directions: values and calls that a
 * script makes reach the C++ components, and C++ collision callbacks reach Lua functions. The
 * objects are made in C++ and found by name from the script. Globals of one chunk stay in the
 * domain, so a later chunk can check what a callback stored.
 */
#include <gtest/gtest.h>

#include "engine/core/FrameLoop.h"
#include "engine/core/SceneObject.h"
#include "engine/script/Domain.h"
#include "engine/script/Vectors.h"
#include "shell/script/bindings/AppILRRegister.h"
#include "shell/script/bindings/WorldBindings.h"
#include "shell/world/BulletCollider.h"
#include "shell/world/CharacterComponent.h"
#include "tests/support/engine/EngineFixture.h"

namespace {

using engine::SceneObject;

class WorldBindingsTest : public engine::test::EngineTest {
protected:
    void SetUp() override {
        engine::test::EngineTest::SetUp();
        // The bindings have to be in place before a test runs its first script, which uses vectors
        // and shell and world classes alike.
        engine::script::BindVectors(domain);
        AppILRRegister::BindShellClasses(domain);
        Orn::BindWorldClasses(domain);
    }
    engine::script::Domain domain;
};

TEST_F(WorldBindingsTest, HotFixCodeDrivesACharacter) {
    SceneObject* hero = SceneObject::Create("Hero");
    SceneObject::Create("model", &hero->GetNode())->AddComponent<engine::Animator>();
    auto* c = hero->AddComponent<CharacterComponent>();
    c->Rigidbody->SetUseGravity(false);
    // The sphere check expects -8: the centre is 10 behind the start and the radius is 2, so the
    // far edge lies at -10 + 2.
    domain.RunText(R"(
local c = CharacterComponent.Get(engine.SceneObject.Find("Hero"))
c:SetSize(2, 0.5)
c.MoveSpeed = 4
c.Id = 12
c.State:SetMoveDir(1, 0)
c.State.IsRotate = true
assert(c.State.IsMove)
assert(c.Rigidbody.mass == 1)
assert(LayerSetting.Entity() == 9)
assert(math.abs(Orn.MathfUtils.RaySphereIgnoreY(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(-10, 0, 0), 2) + 8) < 1e-5)
)");
    EXPECT_EQ(c->Id, 12);
    EXPECT_FLOAT_EQ(c->MoveSpeed, 4.0f);
    EXPECT_TRUE(c->State.IsRotate);
    EXPECT_TRUE(c->NavAgent->IsEnabled());
    // The first frame queues the push and the next one applies it, so three are enough to see a
    // speed.
    engine::test::EngineTest::StepFrames(3, 0.02f);
    EXPECT_GT(c->Rigidbody->GetVelocity().x, 0.0f);
    domain.RunText(R"(CharacterComponent.Get(engine.SceneObject.Find("Hero")):StopMove())");
    EXPECT_FALSE(c->animator->GetBool("IsMove"));
}

TEST_F(WorldBindingsTest, BulletCallbacksReachLuaFunctions) {
    SceneObject* shooter = SceneObject::Create("Shooter");
    shooter->AddComponent<ColliderData>()->Group = 1;
    SceneObject* thingObject = SceneObject::Create("Barrel");
    thingObject->SetLayer(8);
    thingObject->AddComponent<engine::BoxCollider>();
    auto* thing = thingObject->AddComponent<ThingComponent>();
    thing->HP = 2;
    auto* bullet = SceneObject::Create("Bullet")->AddComponent<BulletCollider>();
    domain.RunText(R"(
local b = BulletCollider.Get(engine.SceneObject.Find("Bullet"))
b.ColliderData = ColliderData.Get(engine.SceneObject.Find("Shooter"))
b.Attack = 5
hits = {}
b.onCollisionEnter = function(id, p) end
b.onCollisionOtherEnter = function(layer, p) hits[#hits + 1] = layer end
b.onThingDestroy = function(t) destroyedHp = t.HP end
)");
    const engine::ContactPoint contact{{0, 0, -0.5f}, {0, 0, -1}, 0};
    engine::Collision col;
    col.collider = thingObject->GetComponent<engine::Collider>();
    // The span views the local contact without owning it, so contact has to live until the
    // callback returns.
    col.contacts = std::span(&contact, 1);
    // Called directly with a hand-made collision, so no physics step is needed and the Lua
    // functions have run when it returns.
    bullet->OnCollisionEnter(col);
    // 2 - 5 = -3: the HP is not stopped at zero, and onThingDestroy already sees the reduced
    // value.
    EXPECT_EQ(thing->HP, -3);
    domain.RunText("assert(destroyedHp == -3 and #hits == 1 and hits[1] == 8)");
}

}  // namespace
