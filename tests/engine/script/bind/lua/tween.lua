-- Tweens: every kind of value, easing, completion, kill by target, target destruction.
local Tweens, Ease = engine.tween.Tweens, engine.tween.Ease
local box = engine.SceneObject.Create("Box")
local done = 0
local t = Tweens.MoveTo(box, Vector3(10, 0, 0), 0.1):SetEase(Ease.OutQuad):OnComplete(function() done = done + 1 end)
assert(t:IsActive())
Test.Step(3)
local x = box.node.position.x
assert(x > 0 and x < 10)
Test.Step(10)
assert(box.node.position == Vector3(10, 0, 0) and done == 1 and not t:IsActive())

-- Each ease names a curve the engine has.
for _, name in ipairs({"Linear", "InQuad", "OutQuad", "InOutQuad", "InCubic", "OutCubic", "InOutCubic", "InSine",
                       "OutSine", "InOutSine", "InBack", "OutBack", "InOutBack"}) do
  assert(type(Ease[name]) == "number", name)
end

-- Kinds: scale (number or vector), rotation, local move, any number through a getter and setter.
Tweens.ScaleTo(box, 2, 0.05)
Tweens.RotateTo(box, Vector3(0, 90, 0), 0.05)
Tweens.LocalMoveTo(box, Vector3(1, 1, 1), 0.05, Ease.InOutSine)
local value = 0
Tweens.NumberTo(function() return value end, function(v) value = v end, 5, 0.05)
local counter = 0
Tweens.IntegerTo(function() return counter end, function(v) counter = v end, 3, 0.05)
Test.Step(10)
assert(box.node.localScale == Vector3(2, 2, 2))
assert((box.node.localEulerAngles - Vector3(0, 90, 0)).magnitude < 1e-3)
assert(box.node.localPosition == Vector3(1, 1, 1) and value == 5 and counter == 3)

-- Widgets: alpha, colour, slider value, group alpha, anchored position.
local label = Test.Box("Label", 100, 100, 100, 40).sceneObject:AddComponent(engine.ui.Text)
Tweens.FadeTo(label, 0, 0.05)
Tweens.ColorTo(label, engine.Color.New(0, 0, 1, 0), 0.05)
Test.Step(10)
assert(label.color == engine.Color.New(0, 0, 1, 0))

-- Kill by target, with and without completion; destruction of the target ends its tweens.
local completed = false
Tweens.MoveTo(box, Vector3(0, 0, 0), 1):OnComplete(function() completed = true end)
assert(Tweens.Kill(box) >= 1 and not completed)
Tweens.MoveTo(box, Vector3(5, 5, 5), 1):OnComplete(function() completed = true end)
assert(Tweens.Kill(box, true) == 1 and completed and box.node.position == Vector3(5, 5, 5))
local active = Tweens.ActiveCount()
Tweens.MoveTo(box, Vector3(0, 0, 0), 1)
assert(Tweens.ActiveCount() == active + 1)
engine.Object.Destroy(box)
Test.Step(2)
assert(Tweens.ActiveCount() == active)
Test.Raises(function() Tweens.MoveTo(box, Vector3.zero, 1) end, "bad argument #1 to 'MoveTo'", "engine.SceneObject 'Box' was destroyed")
Test.Raises(function() Tweens.MoveTo(label, Vector3.zero, 1) end, "bad argument #1 to 'MoveTo'",
            "engine.SceneObject expected, got engine.ui.Text")
