-- Ray casts, bodies, colliders and layers.
local Physics = engine.Physics
local wall = engine.SceneObject.Create("Wall")
wall.node.position = Vector3(0, 0, 10)
local box = wall:AddComponent(engine.BoxCollider)
box.size = Vector3(4, 4, 1)
assert(getmetatable(wall:GetComponent(engine.Collider)).__name == "engine.BoxCollider")
Test.Step(2)

local hit = Physics.Raycast(Vector3.zero, Vector3(0, 0, 1), 100)
assert(hit and math.abs(hit.distance - 9.5) < 1e-3 and hit.collider == box)
assert(hit.collider.sceneObject == wall)
assert(Physics.Raycast(Vector3.zero, Vector3(0, 0, -1), 100) == nil)
assert(Physics.Raycast(Vector3.zero, Vector3(0, 0, 1), 5) == nil, "out of reach")
local ray = engine.Ray()
ray.direction = Vector3(0, 0, 1)
assert(Physics.Raycast(ray, 100).collider == box)
assert(#Physics.RaycastAll(Vector3.zero, Vector3(0, 0, 1), 100) == 1)

-- Layers and masks.
wall.layer = 10
Physics.SetLayerName(10, "Obstacle")
assert(Physics.NameToLayer("Obstacle") == 10 and Physics.LayerToName(10) == "Obstacle")
Test.Step(1)
assert(Physics.Raycast(Vector3.zero, Vector3(0, 0, 1), 100, Physics.GetMask({"Default"})) == nil)
assert(Physics.Raycast(Vector3.zero, Vector3(0, 0, 1), 100, Physics.GetMask({"Obstacle"})) ~= nil)
Physics.IgnoreLayerCollision(10, 0, true)
assert(Physics.GetIgnoreLayerCollision(0, 10))
Physics.IgnoreLayerCollision(10, 0, false)

-- A body: velocity, impulse, force.
local ball = engine.SceneObject.Create("Ball")
ball:AddComponent(engine.SphereCollider).radius = 0.5
local body = ball:AddComponent(engine.Rigidbody)
body.useGravity = false
body.mass = 2
body:AddForce(Vector3(2, 0, 0), engine.ForceMode.Impulse)
assert(math.abs(body.velocity.x - 1) < 1e-4, "impulse / mass")
body.velocity = Vector3.zero
body:AddForce(Vector3(100, 0, 0))
Test.Step(1)
assert(body.velocity.x > 0)
Test.Raises(function() body.mass = -1 end, "")
Test.Raises(function() body:AddForce("up") end, "bad argument #1 to 'AddForce'", "Vector3 expected")
assert(ball:GetComponent(engine.Collider).attachedRigidbody == body)

-- Navigation with no baked mesh: no path, no walk; a nil agent is ignored; wrong values are named.
assert(not engine.NavMesh.HasMesh())
assert(#engine.NavMesh.CalculatePath(Vector3(0, 0, 0), Vector3(3, 0, 0)) == 0)
local walker = engine.NavMeshAgent.Add(engine.SceneObject.Create("Walker"))
assert(not engine.NavMesh.WalkTo(walker, Vector3(3, 0, 0)) and not engine.NavMesh.IsWalking(walker))
assert(engine.NavMesh.RemainingDistance(walker) == 0)
engine.NavMesh.Stop(walker)
engine.NavMesh.SetSpeed(walker, 2)
assert(walker.speed == 2)
assert(not engine.NavMesh.WalkTo(nil, Vector3(1, 0, 0)) and not engine.NavMesh.IsWalking(nil))
engine.NavMesh.SetSpeed(nil, 2)
Test.Raises(function() engine.NavMesh.SetSpeed(walker, -1) end, "speed")
Test.Raises(function() engine.NavMesh.CalculatePath("here", Vector3(1, 0, 0)) end,
            "bad argument #1 to 'CalculatePath'", "Vector3 expected")
Test.Raises(function() engine.NavMesh.WalkTo(walker, "there") end, "bad argument #2 to 'WalkTo'", "Vector3 expected")
Test.Raises(function() engine.NavMesh.SetSpeed(walker, "fast") end, "bad argument #2 to 'SetSpeed'", "number expected")
engine.Object.Destroy(walker.sceneObject)
Test.Raises(function() engine.NavMesh.WalkTo(walker, Vector3(1, 0, 0)) end, "engine.NavMeshAgent 'Walker' was destroyed")
