-- Cameras: projection, screen <-> world, a ray from a screen point into the physics world.
local cameraObject = engine.SceneObject.Create("Camera")
local camera = cameraObject:AddComponent(engine.Camera)
camera.isMain = true
assert(engine.Camera.GetMain() == camera)
camera.pixelSize = Vector2Int(1080, 1920)
camera.fieldOfView = 60
assert(math.abs(camera.aspect - 1080 / 1920) < 1e-6)

local screen = camera:WorldToScreenPoint(Vector3(0, 0, 10))
assert(math.abs(screen.x - 540) < 1e-3 and math.abs(screen.y - 960) < 1e-3 and math.abs(screen.z - 10) < 1e-3)
local back = camera:ScreenToWorldPoint(screen)
assert((back - Vector3(0, 0, 10)).magnitude < 1e-3)

local target = engine.SceneObject.Create("Target")
target.node.position = Vector3(0, 0, 20)
target:AddComponent(engine.SphereCollider).radius = 1
Test.Step(2)
local ray = camera:ScreenPointToRay(Vector2(540, 960))
assert((ray.direction - Vector3(0, 0, 1)).magnitude < 1e-4)
local hit = engine.Physics.Raycast(ray, 100)
assert(hit and hit.collider.sceneObject == target)

camera.orthographic = true
camera.orthographicSize = 5
assert(camera.orthographic and camera.orthographicSize == 5)
Test.Raises(function() camera.fieldOfView = 0 end, "")

-- Renderers and animators.
local shape = target:AddComponent(engine.Renderer)
shape.shape = engine.RenderShape.Sphere
assert(shape.shape == engine.RenderShape.Sphere and #shape.sharedMaterials == 0)
local animator = target:AddComponent(engine.Animator)
animator:SetBool("Run", true)
assert(animator:GetBool("Run") and animator:HasParameter("Run") and not animator:HasParameter("Jump"))
