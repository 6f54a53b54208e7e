/*
 * Teaches the component registry how to fill engine and world components from the fields of a
 * document. Each registration pairs a type name with an optional reader that fetches fields,
 * supplies a fallback for many of them and reports unusable values through Fail under the field's
 * name. RegisterWorldComponents is the entry point: it registers the engine types first, then the
 * behaviour tree asset type and the world's own components. Small helpers hold the checks and
 * field groups that several readers share.
 */
#include "shell/world/WorldRegistration.h"

#include <functional>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "engine/bundle/AssetLookup.h"
#include "engine/core/Log.h"
#include "engine/nav/NavMeshSurface.h"
#include "engine/render/Shader.h"
#include "engine/serialize/ComponentRegistry.h"
#include "shell/world/BTNodeValue.h"
#include "shell/world/BulletCollider.h"
#include "shell/world/CharacterComponent.h"
#include "shell/world/TransparentRayComponent.h"

namespace Orn {

namespace {

using engine::FieldReader;

// Readers also run on detached components while a document is validated: they check and store
// values and reach no other object.
float NonNegative(const FieldReader& r, std::string_view field, float fallback) {
    const float v = r.GetFloat(field, fallback);
    // Zero passes, which matters for fields where 0 has a meaning, such as IceForce and
    // fadeInTime.
    if (v < 0) r.Fail(field, "must not be negative");
    return v;
}

glm::vec3 NonNegative3(const FieldReader& r, std::string_view field, glm::vec3 fallback) {
    const glm::vec3 v = r.GetVec3(field, fallback);
    // One negative axis is enough to fail, and the message is filed under the whole field: a size
    // of (1, -1, 1) is reported as \"size\".
    if (v.x < 0 || v.y < 0 || v.z < 0) r.Fail(field, "must not be negative");
    return v;
}

engine::Node* NodeRef(const FieldReader& r, std::string_view field) {
    engine::SceneObject* o = r.GetObjectRef(field);
    // A reference that yields no object becomes a null node. The component fields assigned from
    // this wrap the node in a handle to its scene object, so null simply reads as no target.
    return o ? &o->GetNode() : nullptr;
}

// The part common to the box, sphere, capsule and mesh readers; each adds its own dimensions or
// geometry after it.
void ReadCollider(engine::Collider& c, const FieldReader& r) {
    c.SetTrigger(r.GetBool("isTrigger", false));
    c.SetCenter(r.GetVec3("center", glm::vec3(0.0f)));
}

// Used for plain ColliderData and for CharacterComponent, which derives from it, so a field added
// here can be authored on both.
void ReadColliderData(ColliderData& d, const FieldReader& r) {
    d.Id = r.GetInt("Id", 0);
    d.Invalid = r.GetBool("Invalid", false);
    d.Group = r.GetInt("Group", 0);
    d.IsSuper = r.GetBool("IsSuper", false);
}

void RegisterEngineTypes() {
    engine::ComponentRegistry::RegisterOnce<engine::Rigidbody>(
        "Rigidbody", [](engine::Rigidbody& b, const FieldReader& r) {
            const float mass = r.GetFloat("mass", 1.0f);
            // Written as a negated comparison so that NaN fails as well; \"mass <= 0\" would let
            // it through. The other negated checks in these readers work the same way.
            if (!(mass > 0)) r.Fail("mass", "must be above 0");
            b.SetMass(mass);
            // CharacterComponent::OnCreate overwrites mass, both drags, the spin limit, the
            // kinematic flag and the constraints of a body it finds on its object. Gravity is the
            // one setting read here that it leaves alone.
            b.SetDrag(NonNegative(r, "drag", 0.0f));
            b.SetAngularDrag(NonNegative(r, "angularDrag", 0.05f));
            b.SetMaxAngularVelocity(NonNegative(r, "maxAngularVelocity", 7.0f));
            b.SetKinematic(r.GetBool("isKinematic", false));
            b.SetUseGravity(r.GetBool("useGravity", true));
            const int c = r.GetInt("constraints", 0);
            // Masking out the known flags leaves just the unknown bits, so a single stray bit
            // fails even when valid ones are set beside it. The check comes before the cast to
            // unsigned.
            if (c & ~static_cast<int>(engine::FreezeAll)) r.Fail("constraints", "unknown constraint bits");
            b.SetConstraints(static_cast<std::uint32_t>(c));
        });
    engine::ComponentRegistry::RegisterOnce<engine::BoxCollider>(
        "BoxCollider", [](engine::BoxCollider& c, const FieldReader& r) {
            ReadCollider(c, r);
            c.SetSize(NonNegative3(r, "size", glm::vec3(1.0f)));
        });
    engine::ComponentRegistry::RegisterOnce<engine::SphereCollider>(
        "SphereCollider", [](engine::SphereCollider& c, const FieldReader& r) {
            ReadCollider(c, r);
            c.SetRadius(NonNegative(r, "radius", 0.5f));
        });
    engine::ComponentRegistry::RegisterOnce<engine::CapsuleCollider>(
        "CapsuleCollider", [](engine::CapsuleCollider& c, const FieldReader& r) {
            ReadCollider(c, r);
            c.SetRadius(NonNegative(r, "radius", 0.5f));
            c.SetHeight(NonNegative(r, "height", 2.0f));
        });
    // "mesh" names a bundle mesh (engine/bundle/AssetLookup.h), found when the document is
    // instantiated: its triangles for fixed geometry, their convex hull ("convex": true) for a
    // moving body. A mesh that cannot be found is an error line; the collider then stays empty.
    engine::ComponentRegistry::RegisterOnce<engine::MeshCollider>(
        "MeshCollider", [](engine::MeshCollider& c, const FieldReader& r) {
            ReadCollider(c, r);
            // Set before SetMesh below, so the collider already knows which form is wanted when
            // the geometry arrives.
            c.SetConvex(r.GetBool("convex", false));
            const std::string name = r.GetString("mesh");
            if (name.empty()) r.Fail("mesh", "names no mesh");
            // Validation ends here, before the bundle lookup: a document can be checked without
            // its meshes being loaded, and a detached component never reaches for outside data.
            if (r.IsValidating()) return;
            std::string error;
            const auto mesh = engine::FindLoaded<engine::Mesh>(engine::MeshAddress(name), error);
            // A missing mesh is logged with document, place and reason rather than reported
            // through Fail, so one absent asset does not count as a malformed field.
            if (!mesh) {
                engine::Log::Error(fmt::format("{}: {}/mesh: mesh \"{}\": {}", r.GetDocumentName(),
                                               r.GetPlace(), name, error));
                return;
            }
            c.SetMesh(mesh->GetPositions(), mesh->AllIndices());
        });
    engine::ComponentRegistry::RegisterOnce<engine::NavMeshAgent>(
        "NavMeshAgent", [](engine::NavMeshAgent& a, const FieldReader& r) {
            // For an agent on a character, CharacterComponent::SetSize replaces radius, height and
            // base offset, and movement uses the character's own MoveSpeed through Move.
            a.SetRadius(NonNegative(r, "radius", 0.5f));
            a.SetHeight(NonNegative(r, "height", 2.0f));
            a.SetBaseOffset(r.GetFloat("baseOffset", 0.0f));
            a.SetSpeed(NonNegative(r, "speed", 3.5f));
        });
    // Baked when the level has loaded (engine/nav/NavMeshSurface.h).
    engine::ComponentRegistry::RegisterOnce<engine::NavMeshSurface>(
        "NavMeshSurface", [](engine::NavMeshSurface& s, const FieldReader& r) {
            // A reference, so the assignments below write straight into the surface's settings.
            engine::NavMeshBuildSettings& st = s.settings;
            // Stricter than NonNegative because 0 is refused too: a grid cannot be made of cells
            // without size, while a radius or climb of 0 is still accepted.
            auto positive = [&](std::string_view field, float fallback) {
                const float v = r.GetFloat(field, fallback);
                if (!(v > 0)) r.Fail(field, "must be above 0");
                return v;
            };
            st.agentRadius = NonNegative(r, "agentRadius", 0.5f);
            st.agentHeight = positive("agentHeight", 2.0f);
            st.agentMaxSlope = r.GetFloat("agentMaxSlope", 45.0f);
            // The range is half open: 0 accepts flat ground, 89.9 still passes, and 90, a vertical
            // wall, fails.
            if (!(st.agentMaxSlope >= 0 && st.agentMaxSlope < 90))
                r.Fail("agentMaxSlope", "must be from 0 to below 90 degrees");
            st.agentMaxClimb = NonNegative(r, "agentMaxClimb", 0.4f);
            st.cellSize = positive("cellSize", 0.2f);
            st.cellHeight = positive("cellHeight", 0.1f);
            // The bake runs later, without this reader, so the surface keeps its own copy of where
            // it was authored.
            s.where = std::string(r.GetDocumentName()) + ": " + std::string(r.GetPlace());
        });
    // Registered without a reader, so no fields are taken from the document.
    engine::ComponentRegistry::RegisterOnce<engine::Animator>("Animator");
    engine::ComponentRegistry::RegisterOnce<engine::Camera>(
        "Camera", [](engine::Camera& c, const FieldReader& r) {
            const float fov = r.GetFloat("fieldOfView", 60.0f);
            // Both ends are excluded: at 0 the view has no width, and at 180 the tangent of the
            // half angle has no finite value.
            if (!(fov > 0 && fov < 180)) r.Fail("fieldOfView", "must be between 0 and 180 degrees");
            c.SetFieldOfView(fov);
            const float nearPlane = r.GetFloat("near", 0.3f), farPlane = r.GetFloat("far", 1000.0f);
            // Perspective depth divides by the near distance, so 0 is refused. Either fault is
            // reported under \"far\": near 0.3 with far 0.2 fails, and so does near 0 with far
            // 1000.
            if (!(nearPlane > 0 && farPlane > nearPlane)) r.Fail("far", "needs 0 < near < far");
            c.SetClipPlanes(nearPlane, farPlane);
            c.SetMain(r.GetBool("main", false));
            c.SetOrthographic(r.GetBool("orthographic", false));
            const float size = r.GetFloat("orthographicSize", 5.0f);
            // Checked for perspective cameras as well, so a bad size is reported even while
            // \"orthographic\" is false.
            if (!(size > 0)) r.Fail("orthographicSize", "must be above 0");
            c.SetOrthographicSize(size);
        });
    // A renderer draws with bundle materials named in "materials" (engine/bundle/AssetLookup.h:
    // "Demo" is the material Demo of the bundle materials/demo), or, without them, with an inline
    // material of "shader" and "color". "shape": "Mesh" draws the bundle mesh named in "mesh".
    engine::ComponentRegistry::RegisterOnce<engine::Renderer>(
        "Renderer", [](engine::Renderer& rd, const FieldReader& r) {
            const std::string shape = r.GetString("shape", "Box");
            // The comparison is exact, so \"box\" in lower case falls through to the failure at
            // the end. A new shape needs a branch here and a mention in that message.
            if (shape == "Box")
                rd.shape = engine::RenderShape::Box;
            else if (shape == "Capsule")
                rd.shape = engine::RenderShape::Capsule;
            else if (shape == "Sphere")
                rd.shape = engine::RenderShape::Sphere;
            else if (shape == "Mesh")
                rd.shape = engine::RenderShape::Mesh;
            else
                r.Fail("shape", "expected \"Box\", \"Capsule\", \"Sphere\" or \"Mesh\"");
            rd.size = NonNegative3(r, "size", glm::vec3(1.0f));
            rd.center = r.GetVec3("center", glm::vec3(0.0f));
            // The singular key is refused by name; otherwise a renderer authored with it would
            // quietly take the inline defaults.
            if (r.Has("material"))
                r.Fail("material", "name bundle materials in \"materials\": [\"<name>\", ...]");
            // Mesh and material names are stored here, not looked up. The place is stored with
            // them, so it remains known after this reader has gone.
            rd.referenceWhere = std::string(r.GetDocumentName()) + ": " + std::string(r.GetPlace());
            rd.meshReference = r.GetString("mesh", "");
            // This check and the next tie shape and mesh name together in both directions: a Mesh
            // shape needs a name, and a name needs the Mesh shape.
            if (rd.shape == engine::RenderShape::Mesh && rd.meshReference.empty())
                r.Fail("mesh", "a renderer of shape \"Mesh\" needs the name of a bundle mesh");
            if (rd.shape != engine::RenderShape::Mesh && !rd.meshReference.empty())
                r.Fail("mesh", "only a renderer of shape \"Mesh\" draws a mesh");
            rd.materialReferences = r.GetStringList("materials");
            // The message counts from 0: for [\"Demo\", \"\"] it says that element 1 is empty.
            for (std::size_t i = 0; i < rd.materialReferences.size(); ++i)
                if (rd.materialReferences[i].empty())
                    r.Fail("materials", "element " + std::to_string(i) + " is empty");
            // Bundle materials and the inline pair exclude each other. When both \"shader\" and
            // \"color\" are present, the failure is filed under \"shader\". The return leaves the
            // renderer without an inline material.
            if (!rd.materialReferences.empty()) {
                if (r.Has("shader") || r.Has("color"))
                    r.Fail(r.Has("shader") ? "shader" : "color",
                           "a renderer with bundle \"materials\" takes its shader and colour from them");
                return;
            }
            const std::string shader = r.GetString("shader", "Standard");
            if (!engine::Shader::Find(shader)) r.Fail("shader", "no shader is named \"" + shader + "\"");
            // Each renderer read this way gets a material object of its own, even if another names
            // the same shader and colour.
            auto material = std::make_shared<engine::Material>("material", shader);
            // Opaque white when no colour is given. TransparentRayComponent changes the alpha of
            // this same property to fade an occluder.
            material->SetVector("_Color", r.GetVec4("color", glm::vec4(1.0f)));
            rd.SetSharedMaterials({material});
        });
}

}  // namespace

void RegisterWorldComponents() {
    RegisterEngineTypes();
    BTNodeAsset::RegisterAssetType();
    // The shared helper has the signature of a reader, so it is passed directly instead of through
    // a lambda.
    engine::ComponentRegistry::RegisterOnce<ColliderData>("ColliderData", ReadColliderData);
    engine::ComponentRegistry::RegisterOnce<CharacterComponent>(
        "CharacterComponent", [](CharacterComponent& c, const FieldReader& r) {
            // Fills the inherited identity fields, so a character is authored with the same keys
            // as a plain collider.
            ReadColliderData(c, r);
            c.MoveSpeed = r.GetFloat("MoveSpeed", 0.0f);
            // 0 is allowed because it switches the character to agent movement. With all defaults
            // the push is 0 * 800 + 100 = 100, so a character without an authored MoveSpeed still
            // slides when given a direction.
            c.IceForce = NonNegative(r, "IceForce", 800.0f);
            c.IceForceFix = r.GetFloat("IceForceFix", 100.0f);
            c.IceAngular = NonNegative(r, "IceAngular", 35.0f);
        });
    engine::ComponentRegistry::RegisterOnce<CharacterPartsCollider>(
        "CharacterPartsCollider", [](CharacterPartsCollider& p, const FieldReader& r) {
            // Just the owning character and the part's name are authored; the collider and body
            // are found on the part's own object in OnCreate.
            p.Character = r.GetComponentRef<CharacterComponent>("Character");
            p.PartsName = r.GetString("PartsName", "");
        });
    engine::ComponentRegistry::RegisterOnce<ThingComponent>("ThingComponent",
                                                            [](ThingComponent& t, const FieldReader& r) {
                                                                t.HP = r.GetInt("HP", 0);
                                                                t.ConfigId = r.GetInt("ConfigId", 0);
                                                                t.Type = r.GetInt("Type", 0);
                                                            });
    engine::ComponentRegistry::RegisterOnce<StartPointComponent>(
        "StartPointComponent", [](StartPointComponent& s, const FieldReader& r) {
            s.BossPoint = r.GetVec3("BossPoint", glm::vec3(0.0f));
            s.StartPoints = r.GetVec3List("StartPoints");
        });
    engine::ComponentRegistry::RegisterOnce<CameraFollowComponent>(
        "CameraFollowComponent", [](CameraFollowComponent& c, const FieldReader& r) {
            c.target = NodeRef(r, "target");
            // These fallbacks repeat the member initialisers in the header. Change both together,
            // or a follower added from code, as TestRoleComponent does, will behave differently
            // from one authored with no fields.
            c.damping = NonNegative(r, "damping", 0.3f);
            c.lookAheadFactor = r.GetFloat("lookAheadFactor", 0.0f);
            c.lookAheadReturnSpeed = NonNegative(r, "lookAheadReturnSpeed", 0.5f);
            c.lookAheadMoveThreshold = NonNegative(r, "lookAheadMoveThreshold", 0.1f);
            // Read without a sign check, since the camera sits on the negative side of its target
            // by default.
            c.offset = r.GetFloat("offset", -10.0f);
        });
    engine::ComponentRegistry::RegisterOnce<LookAtCamera>(
        "LookAtCamera", [](LookAtCamera& c, const FieldReader& r) {
            c.target = NodeRef(r, "target");
            // The key is part of the document format as spelled, so renaming it here would make
            // existing documents fall back to false.
            c.IsLootAtMain = r.GetBool("IsLootAtMain", false);
        });
    engine::ComponentRegistry::RegisterOnce<LookCamera>("LookCamera");
    engine::ComponentRegistry::RegisterOnce<LookRotation>(
        "LookRotation", [](LookRotation& c, const FieldReader& r) {
            c.Forward = r.GetVec3("Forward", glm::vec3(0, 0, -90));
            c.Upwards = r.GetVec3("Upwards", glm::vec3(1, 0, 0));
        });
    engine::ComponentRegistry::RegisterOnce<UIFollowTarget>(
        "UIFollowTarget", [](UIFollowTarget& c, const FieldReader& r) {
            // The target and its offset are the authored part; the rect and cameras are not read
            // from the document.
            c.Target = NodeRef(r, "Target");
            c.OffSet = r.GetVec3("OffSet", glm::vec3(0.0f));
        });
    engine::ComponentRegistry::RegisterOnce<TransparentRayComponent>(
        "TransparentRayComponent", [](TransparentRayComponent& c, const FieldReader& r) {
            c.targetObject = NodeRef(r, "targetObject");
            c.targetOffsetY = r.GetFloat("targetOffsetY", 1.5f);
            c.targetOffsetDest = r.GetFloat("targetOffsetDest", 1.5f);
            c.cameraOffsetY = r.GetFloat("cameraOffsetY", -1.0f);
            c.cameraOffsetDest = r.GetFloat("cameraOffsetDest", -2.0f);
            c.fadeInTime = NonNegative(r, "fadeInTime", 1.0f);
            // GetInt is signed, and the cast keeps the bit pattern: -1 becomes a mask with all 32
            // bits set, while the default 1 sets just the lowest.
            c.cullingMask = static_cast<std::uint32_t>(r.GetInt("cullingMask", 1));
            // Not range-checked here: with 0 or fewer, UpdateRayCastHit returns before casting.
            c.RayNum = r.GetInt("RayNum", 5);
            c.RayAngle = r.GetFloat("RayAngle", 60.0f);
            c.distanceArgs1 = r.GetFloat("distanceArgs1", 1.0f);
            c.distanceArgs2 = r.GetFloat("distanceArgs2", 5.0f);
            // AddTransparent divides by this value to turn distance into opacity, so 0 is refused
            // at load.
            if (c.distanceArgs2 == 0) r.Fail("distanceArgs2", "must not be 0");
        });
    engine::ComponentRegistry::RegisterOnce<TestRoleComponent>("TestRoleComponent");
    engine::ComponentRegistry::RegisterOnce<BulletCollider>("BulletCollider",
                                                            [](BulletCollider& b, const FieldReader& r) {
                                                                b.Power = r.GetFloat("Power", 0.0f);
                                                                b.Attack = r.GetInt("Attack", 0);
                                                            });
    engine::ComponentRegistry::RegisterOnce<DropItemComponent>("DropItemComponent");
}

}  // namespace Orn
