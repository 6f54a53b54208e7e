/*
 * Registers cameras, renderers and animators with the Lua domain. The small functions ahead of
 * BindRender reshape engine calls into property getters and setters or plain return values.
 * Materials and meshes travel as shared pointers, so a script and a renderer can hold the same
 * object and neither has to outlive the other.
 */
#include <memory>
#include <vector>

#include "engine/render/Animator.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "engine/script/Callback.h"
#include "engine/script/Domain.h"
#include "engine/script/bind/EngineBindings.h"

namespace engine::script::bind {

namespace {

// The camera writes origin and direction through references; this gathers them into one Ray value,
// the type that engine.Physics.Raycast accepts directly.
Ray ScreenPointToRay(const Camera& camera, glm::vec2 screen) {
    Ray ray;
    camera.ScreenPointToRay(screen, ray.origin, ray.direction);
    return ray;
}

// Returns a new list of the same materials. Changing the list in Lua leaves the renderer alone
// until it is assigned back to sharedMaterials, but changing a material in it affects every
// renderer that uses it.
std::vector<std::shared_ptr<Material>> SharedMaterials(const Renderer& r) {
    return r.GetSharedMaterials();
}
// Takes a non-const renderer because asking for its own materials may create them; even a read
// from Lua can have that effect.
std::vector<std::shared_ptr<Material>> OwnMaterials(Renderer& r) {
    return r.GetMaterials();
}
std::shared_ptr<const Mesh> GetMesh(const Renderer& r) {
    return r.mesh;
}
// A mesh given makes the renderer draw it; nil leaves the shape as it is (nothing to draw for Mesh).
void SetMesh(Renderer& r, std::shared_ptr<const Mesh> mesh) {
    // The test has to come before the move below, which leaves the parameter empty. Assigning a
    // mesh to a Box renderer turns it into shape Mesh; assigning nil afterwards clears the mesh
    // but does not bring Box back.
    if (mesh) r.shape = RenderShape::Mesh;
    r.mesh = std::move(mesh);
}

void SetSharedMaterials(Renderer& r, std::vector<std::shared_ptr<Material>> materials) {
    r.SetSharedMaterials(materials);
}

}  // namespace

void BindRender(Domain& domain) {
    domain.Class<Camera>("engine.Camera")
        .Base<Component>()
        .Doc(
            "A world camera looking along its node's +z. Screen points are pixels from the lower-left corner "
            "with "
            "the view depth as z.")
        .Static<&Camera::GetMain>("GetMain")
        .Doc("The first active and enabled camera marked main; nil if none.")
        .Property<&Camera::IsMain, &Camera::SetMain>("isMain")
        .Property<&Camera::GetFieldOfView, &Camera::SetFieldOfView>("fieldOfView")
        .Doc("Vertical, in degrees.")
        .Property<&Camera::GetNearClipPlane>("nearClipPlane")
        .Property<&Camera::GetFarClipPlane>("farClipPlane")
        .Method<&Camera::SetClipPlanes>("SetClipPlanes")
        .Property<&Camera::IsOrthographic, &Camera::SetOrthographic>("orthographic")
        .Property<&Camera::GetOrthographicSize, &Camera::SetOrthographicSize>("orthographicSize")
        .Property<&Camera::GetPixelSize, &Camera::SetPixelSize>("pixelSize")
        .Property<&Camera::GetAspect>("aspect")
        .Method<&Camera::WorldToScreenPoint>("WorldToScreenPoint")
        .Method<&Camera::ScreenToWorldPoint>("ScreenToWorldPoint")
        .Method<&ScreenPointToRay>("ScreenPointToRay")
        .Doc("The ray from the camera through a screen point, for engine.Physics.Raycast.");
    domain.Enum<RenderShape>("engine.RenderShape", {{"Box", RenderShape::Box},
                                                    {"Capsule", RenderShape::Capsule},
                                                    {"Sphere", RenderShape::Sphere},
                                                    {"Mesh", RenderShape::Mesh}});
    // materials has no setter, so a script edits the copies it gets there and replaces whole lists
    // through sharedMaterials. The shape, size and center fields are written directly, and a
    // script that wants another shape after setting a mesh has to assign shape last.
    domain.Class<Renderer>("engine.Renderer")
        .Base<Component>()
        .Doc("Draws its object as a shape with its materials' \"_Color\".")
        .Property<&SharedMaterials, &SetSharedMaterials>("sharedMaterials")
        .Property<&OwnMaterials>("materials")
        .Doc("This renderer's own copies, made on first use.")
        .Property<&GetMesh, &SetMesh>("mesh")
        .Doc("The engine.Mesh drawn for shape Mesh, part i with material i; setting one sets shape to Mesh.")
        .Field<&Renderer::shape>("shape")
        .Field<&Renderer::size>("size")
        .Field<&Renderer::center>("center");
    GetAndAdd<Animator>(domain.Class<Animator>("engine.Animator")
                            .Base<Component>()
                            .Doc("Named boolean parameters of an animation controller."))
        .Method<&Animator::SetBool>("SetBool")
        .Method<&Animator::GetBool>("GetBool")
        .Method<&Animator::HasParameter>("HasParameter");
}

}  // namespace engine::script::bind
