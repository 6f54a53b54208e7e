-- The shell's classes as hot-fix code uses them: outlets as their own classes, shell components by
-- class, the configuration database with bound parameters, a missing asset, destroyed objects.

-- Outlets hand out their objects as their own classes.
local screen = engine.SceneObject.Find("Screen")
local outlet = screen:GetComponent(UIOutlet)
local play = outlet:Get("Play")
assert(getmetatable(play).__name == "engine.ui.Button", getmetatable(play).__name)
local pressed = 0
play.onClick:AddListener(function() pressed = pressed + 1 end)
assert(play:Click() and pressed == 1)
assert(getmetatable(outlet:Get("Title")).__name == "engine.ui.Text" and outlet:Get("Title").text == "Arena")
assert(outlet:Get("Nope") == nil)
local infos = outlet.OutletInfos
assert(#infos == 2 and infos[1].Name == "Play" and infos[1].Object == play)

-- Shell components by class, with their engine base's members.
local stick = engine.SceneObject.Find("Stick"):GetComponent(JoystickComponent)
assert(stick and stick.enabled and stick.sceneObject.name == "Stick")
assert(stick:TouchedAxis() == Vector2(0.5, 0))
assert(getmetatable(engine.SceneObject.Find("Stick"):GetComponent(engine.Component)).__name == "JoystickComponent")
local hero = engine.SceneObject.Create("Hero")
local character = hero:AddComponent(CharacterComponent)
assert(hero:GetComponent(ColliderData) == character, "a base class finds the derived component")
character.MoveSpeed = 4
assert(character.MoveSpeed == 4)
Test.Raises(function() character.MoveSpeed = "fast" end, "bad value for 'MoveSpeed' of CharacterComponent",
            "number expected")
engine.Object.Destroy(hero)
Test.Raises(function() character:StopMove() end, "StopMove", "CharacterComponent 'Hero' was destroyed")
Test.Raises(function() return character.MoveSpeed end, "CharacterComponent 'Hero' was destroyed: cannot read 'MoveSpeed'")

-- The configuration database: rows as row classes, parameters bound, never pasted into the text.
local Row = Class("Test.ItemRow")
Row.__columns = { "Id:Int32", "Name:String", "Price:Single" }
local rows = db:Query(Row, "select * from item where price > ? order by id", { 2 })
assert(#rows == 2 and rows[1].Name == "Bow" and rows[1].Price == 2.5 and rows[2].Id == 3)
local hostile = "x' or '1'='1"
assert(#db:Query(Row, "select * from item where name = ?", { hostile }) == 0, "the text is a value, not SQL")
local count = db:CreateCommand("select count(*) from item where name <> ?", { "Sword" })
assert(count:ExecuteScalarInt() == 2 and count.CommandText:find("count"))
local tables = db:QueryTables("select id, name from item where id = ?", { 1 })
assert(#tables == 1 and tables[1].id == 1 and tables[1].name == "Sword")
Test.Raises(function() db:Query(Row, "select * from item where id = ?", { {} }) end, "query parameter 1 is a table")
Test.Raises(function() db:CreateCommand("select * from nowhere") end, "no such table")
Test.Raises(function() db:Query("Row", "select * from item") end, "bad argument #1 to 'Query'", "row class")

-- A missing asset is nil.
loaded = "pending"
Orn.RunAsync(function()
  loaded = Orn.Await(Orn.AssetbundleMgr.Current():LoadTexture("Hero/Missing"))
end)
