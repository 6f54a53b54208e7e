/*
 * Exposes the world components, a few plain classes and their static helpers to the script domain.
 * Navigation classes are registered first, then each class in turn. The Bind template does the
 * common part, which is registering the name, setting engine::Component as the base and adding the
 * Get and Add statics, and returns the binder so that the fields can be chained on. Classes that
 * have another base or no instances to attach go to the domain directly. Engine handles are
 * exposed as properties through the GetHandle and SetHandle templates, which turn them into plain
 * pointers and back.
 */
#include "shell/script/bindings/WorldBindings.h"

#include "engine/script/Callback.h"
#include "engine/script/Domain.h"
#include "shell/script/bindings/NavigationBindings.h"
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

// Adds both statics to a binder taken by reference and returns that same binder, so the caller can
// go on chaining. T cannot be deduced from the argument and must be named at the call.
template <class T, class Binder>
Binder& Attachable(Binder& b) {
    // A nil object gives nil instead of an error, so a script can pass on the result of a failed
    // lookup unchecked.
    b.Static("Get", [](SceneObject* o) -> T* { return o ? o->GetComponent<T>() : nullptr; });
    // Unlike Get, this does not look for an existing component first: each call with an object
    // asks for another one.
    b.Static("Add", [](SceneObject* o) -> T* { return o ? o->AddComponent<T>() : nullptr; });
    return b;
}

// The default-constructible test is made at compile time, so for an abstract T the AddComponent
// call is never instantiated and the class still compiles.
template <class T>
auto Bind(Domain& domain, const char* name) {
    auto binder = domain.Class<T>(name);
    // The template keyword is required because the binder's type depends on T; without it the
    // angle bracket would parse as a comparison.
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
    // Yields the handle's current target. The member pointer is a template argument, so each
    // instantiation is an ordinary function whose address can be given to Property.
    return (c.*M).Get();
}
template <class C, class T, engine::Handle<T> C::*M>
void SetHandle(C& c, T* value) {
    c.*M = value;
}

// Points into the component itself and makes no copy here, so the pointer is good only while the
// component lives.
CharacterState* GetState(CharacterComponent& c) {
    return &c.State;
}
// Copies the values in, so the component does not keep hold of the object passed. Nil resets the
// state to a default-constructed one.
void SetState(CharacterComponent& c, CharacterState* s) {
    c.State = s ? *s : CharacterState{};
}

}  // namespace

void BindWorldClasses(Domain& domain) {
    BindNavigationClasses(domain);
    // Registered ahead of CharacterComponent, which names it as its base.
    Bind<ColliderData>(domain, "ColliderData")
        .Field<&ColliderData::Id>("Id")
        .Field<&ColliderData::Invalid>("Invalid")
        .Field<&ColliderData::Group>("Group")
        .Field<&ColliderData::IsSuper>("IsSuper");
    // A plain value class with a constructor and no component base: scripts create one themselves
    // and assign it to a character's State.
    domain.Class<CharacterState>("CharacterState")
        .Constructor<>()
        .Field<&CharacterState::MoveDir>("MoveDir")
        .Field<&CharacterState::IsMove>("IsMove")
        .Field<&CharacterState::IsAttacking>("IsAttacking")
        .Field<&CharacterState::IsBack>("IsBack")
        .Field<&CharacterState::IsRotate>("IsRotate")
        .Method<&CharacterState::SetMoveDir>("SetMoveDir");
    // Does not go through Bind, because that would set engine::Component as the base where
    // ColliderData is needed. Attachable is therefore called by hand, and the statics are added
    // without the default-constructible test.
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
    // Only static members are bound, so there is no base, no constructor and no Get or Add.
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
    // The target goes in through a method taking a node, and no getter is bound, so a script can
    // set it but not read it back.
    Bind<TransparentRayComponent>(domain, "TransparentRayComponent")
        .Method("SetTargetObject", [](TransparentRayComponent& t, Node* n) { t.targetObject = n; });
    // Registered under a dotted name, so scripts reach it as Orn.MathfUtils, unlike the undotted
    // names around it.
    domain.Class<MathfUtils>("Orn.MathfUtils")
        .Static<&MathfUtils::TransformDistance>("TransformDistance")
        .Static<&MathfUtils::RaySphereIgnoreY>("RaySphereIgnoreY");

    // In the handle properties the second template argument is the target's type and the third is
    // the member. ColliderData appears as both, since the member has the same name as its type.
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
