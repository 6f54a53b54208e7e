#include "shell/script/bindings/WorldBindings.h"

#include <memory>

#include "engine/script/Api.h"
#include "engine/script/Callback.h"
#include "engine/script/Domain.h"
#include "engine/script/Function.h"
#include "shell/world/BTNodeValue.h"
#include "shell/world/BulletCollider.h"
#include "shell/world/CharacterComponent.h"
#include "shell/world/LayerSetting.h"
#include "shell/world/MathfUtils.h"
#include "shell/world/TransparentRayComponent.h"

namespace Orn {

namespace {

using engine::Node;
using engine::SceneObject;
using engine::script::Domain;

template <class T, class Binder>
Binder& Attachable(Binder& b) {
    b.Static("Get", [](SceneObject* o) -> T* { return o ? o->GetComponent<T>() : nullptr; });
    b.Static("Add", [](SceneObject* o) -> T* { return o ? o->AddComponent<T>() : nullptr; });
    return b;
}

template <class T>
auto Bind(Domain& domain, const char* name) {
    auto binder = domain.Class<T>(name);
    binder.template Base<engine::Component>();
    // Only concrete types can be added; an abstract base is found with Get alone.
    if constexpr (std::is_default_constructible_v<T>)
        Attachable<T>(binder);
    else
        binder.Static("Get", [](SceneObject* o) -> T* { return o ? o->GetComponent<T>() : nullptr; });
    return binder;
}

// Handles cross as the object or nil; writes take an object or nil.
template <class C, class T, engine::Handle<T> C::*M>
T* GetHandle(C& c) {
    return (c.*M).Get();
}
template <class C, class T, engine::Handle<T> C::*M>
void SetHandle(C& c, T* value) {
    c.*M = value;
}

CharacterState* GetState(CharacterComponent& c) {
    return &c.State;
}
void SetState(CharacterComponent& c, CharacterState* s) {
    c.State = s ? *s : CharacterState{};
}

// A behaviour tree's node as plain Lua tables, children included (a tree is at most
// BTNodeAsset::kMaxDepth deep, so the recursion is bounded).
void PushNodeValue(lua_State* L, const BTNodeValue& node) {
    luaL_checkstack(L, 4, "behaviour tree too deep");
    lua_createtable(L, 0, 7);
    lua_pushboolean(L, node.isRootNode);
    lua_setfield(L, -2, "isRootNode");
    lua_pushinteger(L, static_cast<lua_Integer>(node.NodeType));
    lua_setfield(L, -2, "NodeType");
    lua_pushlstring(L, node.scriptName.data(), node.scriptName.size());
    lua_setfield(L, -2, "scriptName");
    if (node.sacriptArgs) {
        lua_createtable(L, static_cast<int>(node.sacriptArgs->size()), 0);
        lua_Integer i = 1;
        for (float a : *node.sacriptArgs) {
            lua_pushnumber(L, a);
            lua_rawseti(L, -2, i++);
        }
        lua_setfield(L, -2, "sacriptArgs");
    }
    lua_createtable(L, 0, 4);
    lua_pushnumber(L, node.position.x);
    lua_setfield(L, -2, "x");
    lua_pushnumber(L, node.position.y);
    lua_setfield(L, -2, "y");
    lua_pushnumber(L, node.position.width);
    lua_setfield(L, -2, "width");
    lua_pushnumber(L, node.position.height);
    lua_setfield(L, -2, "height");
    lua_setfield(L, -2, "position");
    lua_pushboolean(L, node.isRelease);
    lua_setfield(L, -2, "isRelease");
    lua_createtable(L, static_cast<int>(node.childNodeList.size()), 0);
    lua_Integer i = 1;
    for (const BTNodeValue& child : node.childNodeList) {
        PushNodeValue(L, child);
        lua_rawseti(L, -2, i++);
    }
    lua_setfield(L, -2, "childNodeList");
}

int NodeValueOf(lua_State* L) {
    return engine::script::detail::Guarded(L, "nodeValue", [L] {
        const BTNodeAsset& asset = engine::script::Stack<BTNodeAsset>::Get(L, 1);
        PushNodeValue(L, asset.nodeValue);
        return 1;
    });
}

void BindBehaviourTrees(Domain& domain) {
    using BehaviorTree::BTNodeType;
    domain.Enum<BTNodeType>("BehaviorTree.BTNodeType", {{"Sequence", BTNodeType::Sequence},
                                                        {"Selector", BTNodeType::Selector},
                                                        {"ActiveSelector", BTNodeType::ActiveSelector},
                                                        {"WeightSelector", BTNodeType::WeightSelector},
                                                        {"Parallel", BTNodeType::Parallel},
                                                        {"Moniter", BTNodeType::Moniter},
                                                        {"Action", BTNodeType::Action},
                                                        {"Condition", BTNodeType::Condition},
                                                        {"Decorator", BTNodeType::Decorator},
                                                        {"Filter", BTNodeType::Filter}});
    domain.Class<BTNodeAsset>("BTNodeAsset")
        .Base<engine::Asset>()
        .Doc("A behaviour tree as authored (a bundle's `.bt.json`), for the hot-fix code to run.")
        .RawMethod("GetNodeValue", &NodeValueOf, "() -> BTNodeValue")
        .Doc(
            "The root node as plain tables, children included: a copy made at each call, so read it once "
            "and keep it; changing it does not change the asset.");
    using engine::script::MemberKind;
    engine::script::ApiRegistry& api = domain.Api();
    api.Doc("BTNodeValue", "",
            "A node of a behaviour tree as `BTNodeAsset:GetNodeValue` gives it: a read-only view in plain "
            "tables (a copy; writes are not kept by the asset).");
    api.Describe("BTNodeValue", "isRootNode", MemberKind::Property, "boolean");
    api.Describe("BTNodeValue", "NodeType", MemberKind::Property, "BehaviorTree.BTNodeType",
                 "An integer: compare with `BehaviorTree.BTNodeType.Selector` and its kin.");
    api.Describe("BTNodeValue", "scriptName", MemberKind::Property, "string", "\"\" where none is given.");
    api.Describe("BTNodeValue", "sacriptArgs", MemberKind::Property, "number[]?", "nil until authored.");
    api.Describe("BTNodeValue", "position", MemberKind::Property, "{x, y, width, height: number}",
                 "The node's box in the tree editor.");
    api.Describe("BTNodeValue", "isRelease", MemberKind::Property, "boolean");
    api.Describe("BTNodeValue", "childNodeList", MemberKind::Property, "BTNodeValue[]", "In authored order.");
}

}  // namespace

void BindWorldClasses(Domain& domain) {
    BindBehaviourTrees(domain);
    Bind<ColliderData>(domain, "ColliderData")
        .Field<&ColliderData::Id>("Id")
        .Field<&ColliderData::Invalid>("Invalid")
        .Field<&ColliderData::Group>("Group")
        .Field<&ColliderData::IsSuper>("IsSuper");
    domain.Class<CharacterState>("CharacterState")
        .Constructor<>()
        .Field<&CharacterState::MoveDir>("MoveDir")
        .Field<&CharacterState::IsMove>("IsMove")
        .Field<&CharacterState::IsAttacking>("IsAttacking")
        .Field<&CharacterState::IsBack>("IsBack")
        .Field<&CharacterState::IsRotate>("IsRotate")
        .Method<&CharacterState::SetMoveDir>("SetMoveDir");
    auto character = domain.Class<CharacterComponent>("CharacterComponent");
    character.Base<ColliderData>();
    Attachable<CharacterComponent>(character)
        .Property<&GetState, &SetState>("State")
        .Field<&CharacterComponent::MoveSpeed>("MoveSpeed")
        .Field<&CharacterComponent::IceForce>("IceForce")
        .Field<&CharacterComponent::IceForceFix>("IceForceFix")
        .Field<&CharacterComponent::IceAngular>("IceAngular")
        .Property<&GetHandle<CharacterComponent, engine::Rigidbody, &CharacterComponent::Rigidbody>,
                  &SetHandle<CharacterComponent, engine::Rigidbody, &CharacterComponent::Rigidbody>>(
            "Rigidbody")
        .Property<&GetHandle<CharacterComponent, engine::NavMeshAgent, &CharacterComponent::NavAgent>,
                  &SetHandle<CharacterComponent, engine::NavMeshAgent, &CharacterComponent::NavAgent>>(
            "NavAgent")
        .Method<&CharacterComponent::SetSize>("SetSize")
        .Method<&CharacterComponent::StopMove>("StopMove");
    Bind<CharacterPartsCollider>(domain, "CharacterPartsCollider")
        .Field<&CharacterPartsCollider::PartsName>("PartsName")
        .Method("SetEnabled", [](CharacterPartsCollider& p, bool on) { p.SetEnabled(on); });
    Bind<ThingComponent>(domain, "ThingComponent")
        .Field<&ThingComponent::HP>("HP")
        .Field<&ThingComponent::ConfigId>("ConfigId")
        .Field<&ThingComponent::Type>("Type");
    Bind<StartPointComponent>(domain, "StartPointComponent")
        .Field<&StartPointComponent::StartPoints>("StartPoints")
        .Field<&StartPointComponent::BossPoint>("BossPoint");
    domain.Class<LayerSetting>("LayerSetting")
        .Static<&LayerSetting::Default>("Default")
        .Static<&LayerSetting::Thing>("Thing")
        .Static<&LayerSetting::Entity>("Entity")
        .Static<&LayerSetting::Obstacle>("Obstacle");

    Bind<CameraFollowComponent>(domain, "CameraFollowComponent")
        .Method<&CameraFollowComponent::SetTarget>("SetTarget")
        .Field<&CameraFollowComponent::damping>("damping")
        .Field<&CameraFollowComponent::offset>("offset");
    Bind<UIFollowTarget>(domain, "UIFollowTarget")
        .Method<&UIFollowTarget::SetTarget>("SetTarget")
        .Method<&UIFollowTarget::ResetMainCamera>("ResetMainCamera")
        .Field<&UIFollowTarget::OffSet>("OffSet");
    Bind<TransparentRayComponent>(domain, "TransparentRayComponent")
        .Method("SetTargetObject", [](TransparentRayComponent& t, Node* n) { t.targetObject = n; });
    domain.Class<MathfUtils>("Orn.MathfUtils")
        .Static<&MathfUtils::TransformDistance>("TransformDistance")
        .Static<&MathfUtils::RaySphereIgnoreY>("RaySphereIgnoreY");

    Bind<BulletCollider>(domain, "BulletCollider")
        .Field<&BulletCollider::onCollisionEnter>("onCollisionEnter")
        .Field<&BulletCollider::onCollisionOtherEnter>("onCollisionOtherEnter")
        .Field<&BulletCollider::onThingDestroy>("onThingDestroy")
        .Property<&GetHandle<BulletCollider, ColliderData, &BulletCollider::ColliderData>,
                  &SetHandle<BulletCollider, ColliderData, &BulletCollider::ColliderData>>("ColliderData")
        .Property<&GetHandle<BulletCollider, engine::Rigidbody, &BulletCollider::Rigidbody>,
                  &SetHandle<BulletCollider, engine::Rigidbody, &BulletCollider::Rigidbody>>("Rigidbody")
        .Property<&GetHandle<BulletCollider, engine::Collider, &BulletCollider::Collision>,
                  &SetHandle<BulletCollider, engine::Collider, &BulletCollider::Collision>>("Collision")
        .Field<&BulletCollider::Power>("Power")
        .Field<&BulletCollider::Attack>("Attack");
    Bind<DropItemComponent>(domain, "DropItemComponent")
        .Field<&DropItemComponent::onTriggerEnter>("onTriggerEnter");
}

}  // namespace Orn
