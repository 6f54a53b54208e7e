-- Scene objects, components by class, nodes, clocks, application, screen and preferences, used as
-- hot-fix code uses them.
local SceneObject, Node = engine.SceneObject, engine.Node

-- Creating, finding, activating.
local hero = SceneObject.Create("Hero")
assert(SceneObject.Find("Hero") == hero)
assert(hero.name == "Hero" and hero.activeSelf)
local weapon = SceneObject.Create("Weapon", hero.node)
assert(weapon.node.parent == hero.node)
hero:SetActive(false)
assert(not weapon:IsActiveInHierarchy() and weapon.activeSelf)
hero.activeSelf = true
assert(weapon:IsActiveInHierarchy())
hero.layer = 9
assert(hero.layer == 9)

-- Components by class: typed results, the generic calls on objects and components alike.
local button = hero:AddComponent(engine.ui.Button)
assert(getmetatable(button).__name == "engine.ui.Button")
assert(hero:GetComponent(engine.ui.Button) == button)
assert(hero:GetComponent(engine.Component) == button, "a base class finds the button")
assert(getmetatable(hero:GetComponent(engine.Component)).__name == "engine.ui.Button",
       "a component handed out as its base comes back as its own class")
assert(button:GetComponent(engine.ui.Button) == button)
assert(hero:GetComponent(engine.ui.Slider) == nil)
local image = weapon:AddComponent(engine.ui.Image)
assert(hero:GetComponentInChildren(engine.ui.Image) == image)
assert(#hero:GetComponents(engine.Component) == 1)
assert(hero:RemoveComponent(engine.ui.Button))
assert(hero:GetComponent(engine.ui.Button) == nil)
assert(not hero:RemoveComponent(engine.ui.Button))
Test.Raises(function() hero:AddComponent(engine.Component) end, "engine.Component cannot be added")
Test.Raises(function() hero:GetComponent("Button") end, "bad argument #1 to 'GetComponent'",
            "component class expected")

-- Nodes: local and world pose, parents, children, paths, look-at.
local root = SceneObject.Create("Root").node
root.position = Vector3(10, 0, 0)
local arm = SceneObject.Create("Arm", root).node
local hand = SceneObject.Create("Hand", arm).node
arm.localPosition = Vector3(0, 2, 0)
assert(hand.position == Vector3(10, 2, 0))
assert(root:Find("Arm/Hand") == hand and root:Find("Arm/Nope") == nil)
assert(root.childCount == 1 and root:GetChild(0) == arm and root:GetChild(1) == nil)
assert(#root:GetChildren() == 1)
assert(hand:IsChildOf(root))
hand:SetParent(nil)
assert(hand.parent == nil and hand.position == Vector3(10, 2, 0), "keeps the world pose")
hand:SetParent(root, false)
assert(hand.localPosition == Vector3(10, 2, 0), "keeps the local values")
root.rotation = Quaternion.Euler(0, 90, 0)
assert((root.forward - Vector3(1, 0, 0)).magnitude < 1e-5)
local eye = SceneObject.Create("Eye").node
eye:LookAt(Vector3(0, 0, -5))
assert((eye.forward - Vector3(0, 0, -1)).magnitude < 1e-5)
eye:LookAt(hand)
assert((eye.forward - (hand.position - eye.position).normalized).magnitude < 1e-5)
eye.position = Vector3.zero
eye:Translate(1, 2, 3)
eye:Translate(Vector3(1, 0, 0))
assert(eye.position == Vector3(2, 2, 3))
eye.localScale = Vector3(2, 2, 2)
assert(eye.lossyScale == Vector3(2, 2, 2))
assert(eye.sceneObject.name == "Eye")

-- Wrong argument and value types name the argument or the member.
Test.Raises(function() hero:SetActive(5) end, "bad argument #1 to 'SetActive'", "boolean expected")
Test.Raises(function() eye.position = 3 end, "bad value for 'position' of engine.Node", "Vector3 expected")
Test.Raises(function() eye:SetParent(hero) end, "bad argument #1 to 'SetParent'", "engine.Node expected",
            "engine.SceneObject")
Test.Raises(function() hero.layer = 40 end, "layer")
Test.Raises(function() hero.nonsense = 1 end, "cannot set 'nonsense' on engine.SceneObject")

-- A destroyed object raises naming its class, its last name and the member; its node and components
-- too (they carry their scene object's name).
local doomed = SceneObject.Create("Doomed")
local doomedNode = doomed.node
local doomedImage = doomed:AddComponent(engine.ui.Image)
engine.Object.Destroy(doomed)
assert(not engine.Object.Exists(doomed) and not engine.Object.Exists(doomedNode))
assert(engine.Object.Exists(hero) and not engine.Object.Exists(nil) and not engine.Object.Exists(3))
Test.Raises(function() doomed:SetActive(true) end, "SetActive", "engine.SceneObject 'Doomed' was destroyed")
Test.Raises(function() return doomed.name end, "engine.SceneObject 'Doomed' was destroyed: cannot read 'name'")
Test.Raises(function() doomedNode.position = Vector3.one end, "engine.Node 'Doomed' was destroyed: cannot set 'position'")
Test.Raises(function() return doomedImage.color end, "engine.ui.Image 'Doomed' was destroyed: cannot read 'color'")
Test.Raises(function() hand:SetParent(doomedNode) end, "bad argument #1 to 'SetParent'",
            "engine.Node 'Doomed' was destroyed")
assert(tostring(doomed) == "engine.SceneObject 'Doomed' (destroyed)", tostring(doomed))
Test.Step(1)  -- memory freed at the end of the frame: the boxes still answer the same
Test.Raises(function() doomedNode:GetChildCount() end, "engine.Node 'Doomed' was destroyed")
assert(SceneObject.Find("Doomed") == nil)
-- The name it had when it went, not the one it was made with.
local renamed = SceneObject.Create("Before")
renamed.name = "After"
engine.Object.Destroy(renamed)
Test.Raises(function() return renamed.layer end, "engine.SceneObject 'After' was destroyed: cannot read 'layer'")

-- Clocks.
local t0, f0 = engine.Time.GetTime(), engine.Time.GetFrameCount()
Test.Step(3)
assert(engine.Time.GetFrameCount() == f0 + 3 and engine.Time.GetTime() > t0)
engine.Time.SetTimeScale(0.5)
Test.Step(1)
assert(math.abs(engine.Time.GetDeltaTime() - engine.Time.GetUnscaledDeltaTime() * 0.5) < 1e-6)
Test.Raises(function() engine.Time.SetTimeScale(-1) end, "")
engine.Time.SetTimeScale(1)

-- Application, screen, preferences.
assert(engine.Application.GetPlatform() == "Android")
engine.Application.OpenURL("https://example.com/store")
assert(engine.Screen.GetWidth() == 1080 and engine.Screen.GetHeight() == 1920)
assert(engine.Screen.GetOrientation() == "Portrait")
local safe = engine.Screen.GetSafeArea()
assert(safe.y == 0 and safe.height == 1840, "the notch takes the top band")
assert(#engine.Screen.GetCutouts() == 1)
local prefs = engine.Preferences.Current()
prefs:SetInt("level", 3)
prefs:SetString("name", "ann")
assert(prefs:GetInt("level") == 3 and prefs:GetString("name") == "ann" and prefs:GetInt("missing", 7) == 7)
assert(prefs:HasKey("level"))
prefs:DeleteKey("level")
assert(not prefs:HasKey("level"))
prefs:Save()
engine.Application.Quit()
assert(engine.Application.IsQuitRequested())
