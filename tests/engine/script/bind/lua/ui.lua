-- Canvas, rect nodes, widgets, touches and pointer events.
local ui = engine.ui
local canvasObject = Test.Canvas()
local canvas = canvasObject:GetComponent(ui.Canvas)
assert(canvas.screenSize.x == 1080 and canvas.scaleFactor == 1)

-- A button reacts to a tap through onClick, and only while interactable.
local rect = Test.Box("Play", 540, 960, 200, 100)
assert(getmetatable(rect).__name == "engine.ui.RectNode")
local button = rect.sceneObject:AddComponent(ui.Button)
local clicks = 0
button.onClick:AddListener(function() clicks = clicks + 1 end)
assert(button.onClick:GetListenerCount() == 1)
Test.Tap(540, 960)
assert(clicks == 1)
Test.Tap(100, 100)
assert(clicks == 1, "a tap elsewhere misses")
button.interactable = false
assert(not button:Click() and clicks == 1)
button.interactable = true
assert(button:Click() and clicks == 2)

-- Rect node layout values.
rect.anchoredPosition = Vector2(10, 20)
rect.sizeDelta = Vector2(300, 50)
assert(rect.rect.width == 300 and rect.rect.height == 50)
assert(rect.offsetMin == Vector2(10 - 150, 20 - 25))
rect.pivot = Vector2(0, 0)
assert(rect.pivot == Vector2(0, 0))
assert(ui.RectNode.Of(rect.sceneObject) == rect)

-- Text, image, colours.
local label = Test.Box("Label", 100, 100, 300, 60).sceneObject:AddComponent(ui.Text)
label.text = "Score 10"
label.fontSize = 40
label.alignment = ui.TextAlignment.MiddleCenter
assert(label.text == "Score 10" and label.fontSize == 40 and label.alignment == ui.TextAlignment.MiddleCenter)
label.color = engine.Color.New(1, 0, 0)
assert(label.color.r == 1 and label.color.a == 1 and label.alpha == 1)
label.alpha = 0.25
assert(label.color.a == 0.25)
Test.Raises(function() label.fontSize = "big" end, "bad value for 'fontSize' of engine.ui.Text", "integer expected")
local icon = Test.Box("Icon", 300, 300, 64, 64).sceneObject:GetComponent(ui.Image)
assert(icon ~= nil and not icon.sprite:IsSet())
icon.preserveAspect = true
assert(icon.preserveAspect)
-- A cooldown sweep: a radial fill from the top, counter-clockwise; amounts clamp, origins must exist.
assert(icon.fillAmount == 1 and icon.fillMethod == ui.FillMethod.Horizontal and icon.fillClockwise)
icon.fillMethod = ui.FillMethod.Radial360
icon.fillOrigin = 2
icon.fillClockwise = false
icon.fillAmount = 1.5
assert(icon.fillAmount == 1 and icon.fillOrigin == 2 and not icon.fillClockwise)
icon.fillAmount = 0.25
assert(icon.fillAmount == 0.25)
Test.Raises(function() icon.fillOrigin = 4 end, "fill origin 4 does not exist")
Test.Raises(function() icon.fillAmount = "half" end, "bad value for 'fillAmount'", "number expected")

-- Slider and group alpha.
local slider = Test.Box("Volume", 540, 500, 400, 40).sceneObject:AddComponent(ui.Slider)
local heard = {}
slider.onValueChanged:AddListener(function(v) heard[#heard + 1] = v end)
slider.value = 0.5
slider.value = 2
assert(slider.value == 1 and #heard == 2 and heard[1] == 0.5)
slider:SetValueWithoutNotify(0.2)
assert(#heard == 2)
local group = canvasObject:AddComponent(ui.GroupAlpha)
group.alpha = 0.5
group.blocksRaycasts = false
assert(group.alpha == 0.5 and not group.blocksRaycasts)
group.blocksRaycasts = true

-- Layout groups stack children.
local list = Test.Box("List", 540, 1500, 400, 400)
local layout = list.sceneObject:AddComponent(ui.LayoutGroup)
layout.axis = ui.LayoutAxis.Vertical
layout.spacing = 10
for i = 1, 3 do
  local item = engine.SceneObject.Create("Item" .. i, list.node):AddComponent(ui.RectNode)
  item.sizeDelta = Vector2(100, 50)
end
layout:Rebuild()
local y1 = list.node:GetChild(0):GetSceneObject():GetComponent(ui.RectNode).anchoredPosition.y
local y2 = list.node:GetChild(1):GetSceneObject():GetComponent(ui.RectNode).anchoredPosition.y
assert(math.abs((y1 - y2) - 60) < 1e-4, "items 50 high, 10 apart: " .. y1 .. " " .. y2)

-- Touches: pixels from the lower-left corner; positions without a value object.
Test.Step(1)  -- the last tap's ended touch stays for one frame
assert(ui.Touches.GetTouchCount() == 0 and ui.Touches.GetTouch(0) == nil)
Test.Down(3, 200, 300)
assert(ui.Touches.GetTouchCount() == 1)
local touch = ui.Touches.GetTouch(0)
assert(touch.fingerId == 3 and touch.position == Vector2(200, 300) and touch.phase == ui.TouchPhase.Began)
local x, y, phase = ui.Touches.GetPosition(0)
assert(x == 200 and y == 300 and phase ~= nil)
assert(ui.Touches.Find(3).fingerId == 3 and ui.Touches.Find(4) == nil)
Test.Up(3)

-- The event system's raycast finds the topmost target.
local hit = ui.EventSystem.Raycast(Vector2(600, 1000))  -- inside Play, moved above
assert(hit:IsValid() and hit.sceneObject.name == "Play")

-- Content widgets: toggles of a group by tap, a nine-slice image as an image, a scroll view.
local groupObject = engine.SceneObject.Create("Group")
local group = ui.ToggleGroup.Add(groupObject)
assert(ui.ToggleGroup.Get(groupObject) == group and ui.ToggleGroup.Of(groupObject) == group)
local first = Test.Box("First", 200, 300, 100, 100).sceneObject:AddComponent(ui.Toggle)
local second = ui.Toggle.Add(Test.Box("Second", 400, 300, 100, 100).sceneObject)
first.group = group
second.group = group
assert(second.group == group)
first.isOn = true
local heard = {}
local id = second:AddValueListener(function(on) heard[#heard + 1] = on end)
Test.Tap(400, 300)
assert(second.isOn and not first.isOn and group:GetActiveToggle() == second, "the tapped toggle is the group's")
assert(#heard == 1 and heard[1] == true and group:AnyTogglesOn())
second:RemoveValueListener(id)
assert(first:Click() and first.isOn and not second.isOn and #heard == 1, "a removed listener hears nothing")
first.interactable = false
assert(not first:Click())
Test.Raises(function() first:SetIsOnWithoutNotify("yes") end, "bad argument #1 to 'SetIsOnWithoutNotify'",
            "boolean expected")
Test.Raises(function() first.group = first end, "bad value for 'group' of engine.ui.Toggle")
Test.Raises(function() first:AddValueListener(3) end, "bad argument #1 to 'AddValueListener'")
engine.Object.Destroy(second.sceneObject)
Test.Raises(function() return second.isOn end, "engine.ui.Toggle 'Second' was destroyed")

local frameObject = engine.SceneObject.Create("Frame", canvasObject.node)
frameObject:AddComponent(ui.RectNode)
local frame = ui.NineSliceImage.Add(frameObject)
assert(frameObject:GetComponent(ui.Image) == frame and getmetatable(frameObject:GetComponent(ui.Image)).__name ==
       "engine.ui.NineSliceImage", "an image lookup finds the nine-slice image as its own class")
assert(frame:GetCenter() == "Stretch")
frame:SetCenter("Tile")
assert(frame:GetCenter() == "Tile")
frame.fillCenter = false
frame.color = engine.Color.red
assert(not frame.fillCenter and frame.color == engine.Color.red)
Test.Raises(function() frame:SetCenter("Wrap") end, "expected \"Stretch\" or \"Tile\", got \"Wrap\"")

local viewport = Test.Box("Viewport", 800, 400, 200, 200)
local view = ui.ScrollView.Add(viewport.sceneObject)
local content = engine.SceneObject.Create("Content", viewport.node):AddComponent(ui.RectNode)
content.sizeDelta = Vector2(200, 600)
view.content = content
assert(view.content == content and view.vertical and not view.horizontal)
local moved
view:AddScrollListener(function(p) moved = p end)
view.normalizedPosition = Vector2(0, 0.25)
assert(math.abs(view.normalizedPosition.y - 0.25) < 1e-4, tostring(view.normalizedPosition))
assert(moved and math.abs(moved.y - 0.25) < 1e-4, "the listener hears the move")
assert(not view.isDragging and view.velocity == Vector2(0, 0))
Test.Raises(function() view.normalizedPosition = 1 end, "bad value for 'normalizedPosition' of engine.ui.ScrollView")
