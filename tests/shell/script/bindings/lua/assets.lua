-- Typed asset loads as hot-fix code makes them: each class gives its own task and asset class, a
-- missing asset is nil, a wrong class or argument type is named, an unloaded asset raises.
local mgr = Orn.AssetbundleMgr.Current()

-- The task is named after the class asked for.
assert(getmetatable(mgr:LoadAsset(engine.Mesh, "Meshes/Props/Rock")).__name == "Orn.CTaskMesh")

-- Wrong arguments are named before anything loads.
Test.Raises(function() mgr:LoadAsset(engine.Node, "meshes/props/rock") end, "bad argument #1 to 'LoadAsset'",
            "an asset class expected", "engine.Mesh", "BTNodeAsset")
Test.Raises(function() mgr:LoadAsset("engine.Mesh", "meshes/props/rock") end, "bad argument #1 to 'LoadAsset'")
Test.Raises(function() mgr:LoadAsset(engine.Mesh, {}) end, "bad argument #2 to 'LoadAsset'", "string expected")
Test.Raises(function() mgr:LoadAsset(engine.Mesh, "meshes/props/rock", {}) end, "bad argument #3 to 'LoadAsset'")

Orn.RunAsync(function()
  rock = Orn.Await(mgr:LoadAsset(engine.Mesh, "Meshes/Props/Rock"))
  beep = Orn.Await(mgr:LoadAsset(engine.AudioClip, "sounds/beep", "Beep"))
  guard = Orn.Await(mgr:LoadAsset(BTNodeAsset, "AI/Guard"))
  missing = Orn.Await(mgr:LoadAsset(engine.Mesh, "meshes/props/nope"))
  wrongType = Orn.Await(mgr:LoadAsset(engine.AudioClip, "ai/guard", "Guard"))
  finished = true
end)

function Test.Check()
  -- A glTF cube of side 2: 8 corners, 12 triangles, one part with its material's name.
  assert(getmetatable(rock).__name == "engine.Mesh", getmetatable(rock).__name)
  assert(rock.vertexCount == 8 and rock.triangleCount == 12 and rock.partCount == 1)
  assert(rock.boundsMin == Vector3(-1, -1, -1) and rock.boundsMax == Vector3(1, 1, 1), tostring(rock.boundsMin))
  assert(#rock:GetPositions() == 8)
  local names = rock:GetPartMaterialNames()
  assert(#names == 1 and names[1] == "Stone", names[1])
  assert(rock.typeName == "Mesh" and rock.bundleName == "meshes/props/rock", rock.bundleName)

  -- Half a second of stereo at 22050 Hz.
  assert(getmetatable(beep).__name == "engine.AudioClip")
  assert(beep.channels == 2 and beep.frequency == 22050 and beep.samples == 11025, beep.samples)
  assert(math.abs(beep.length - 0.5) < 1e-9 and beep.format == engine.AudioFormat.Wav)
  Test.Raises(function() beep.channels = 1 end, "channels")

  -- The behaviour tree as plain tables, children in order, defaults filled in.
  local root = guard:GetNodeValue()
  assert(root.NodeType == BehaviorTree.BTNodeType.Parallel and root.isRootNode and root.sacriptArgs == nil)
  assert(#root.childNodeList == 2)
  local patrol = root.childNodeList[1]
  assert(patrol.NodeType == BehaviorTree.BTNodeType.Action and not patrol.isRootNode and patrol.isRelease)
  assert(patrol.scriptName == "Patrol" and #patrol.sacriptArgs == 2 and patrol.sacriptArgs[2] == 2.5)
  assert(patrol.position.x == 10 and patrol.position.height == 40)
  local plain = root.childNodeList[2]
  assert(plain.NodeType == BehaviorTree.BTNodeType.Selector and plain.position.x == 400 and plain.scriptName == "")
  -- A copy: changing it leaves the asset as it was.
  root.childNodeList[1].scriptName = "Changed"
  assert(guard:GetNodeValue().childNodeList[1].scriptName == "Patrol")
  Test.Raises(function() guard.GetNodeValue(rock) end, "BTNodeAsset")

  -- The loaded mesh as a collider's shape and a renderer's geometry: a ray down onto the cube, which
  -- stands on its own node 10 m to the side, hits its top face.
  local prop = engine.SceneObject.Create("Rock")
  prop.node.position = Vector3(10, 0, 0)
  local collider = prop:AddComponent(engine.MeshCollider)
  collider:SetMesh(rock)
  local renderer = prop:AddComponent(engine.Renderer)
  renderer.mesh = rock
  assert(renderer.shape == engine.RenderShape.Mesh and renderer.mesh == rock)
  Test.Step(2)
  local hit = engine.Physics.Raycast(Vector3(10.5, 5, 0.5), Vector3(0, -1, 0), 20)
  assert(hit and hit.collider == collider, "the ray misses the mesh collider")
  assert(math.abs(hit.point.y - 1) < 1e-3 and math.abs(hit.distance - 4) < 1e-3, tostring(hit.point))
  assert(engine.Physics.Raycast(Vector3(12.5, 5, 0), Vector3(0, -1, 0), 20) == nil)
  Test.Raises(function() collider:SetMesh(nil) end, "SetMesh")
  Test.Raises(function() collider:SetMesh(beep) end, "no overload of 'SetMesh'", "engine.AudioClip")

  -- Nothing found is nil, never an empty asset; so is an asset of another type.
  assert(missing == nil and wrongType == nil)

  -- Unloading the bundle destroys its assets: a held one raises, naming class, asset and member.
  mgr:UnloadAssetBundle("meshes/props/rock")
  assert(not engine.Object.Exists(rock))
  Test.Raises(function() return rock.vertexCount end, "engine.Mesh 'Rock' was destroyed", "vertexCount")
  -- The collider keeps its copy of the triangles.
  assert(engine.Physics.Raycast(Vector3(10.5, 5, 0.5), Vector3(0, -1, 0), 20))
end
