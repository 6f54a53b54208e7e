-- Entry point: Start once after loading, Update every frame.
local Main = Class("OrnHot.Main")

Main.frames = 0
Main.elapsed = 0
Main.gems = 0

-- A row of the configuration table "Item", fields in column order with their cell types.
local ItemRow = Class("OrnHot.ItemRow")
ItemRow.__columns = { "Id:Int32", "Name:String", "Price:Single", "Tags:String[]", "Bundles:List<Int32[]>" }

local function Lang(key)
  return OrnHot.ILRMainCall.GetLang(key, -1)
end

-- The row icon's sprite by the item's first tag (the order of the row template's ImageSpriteIndex).
local iconOfTag = { weapon = 0, armour = 1, consumable = 2 }

local function Child(object, path)
  local node = object:GetNode():Find(path)
  assert(node, "no child " .. path .. " under " .. object.name)
  return node:GetSceneObject()
end

-- The texts of one row in the current language: name from the database, tags and price localised.
local function FillRow(row)
  local outlet = UIOutlet.Of(row.object)
  local tags = {}
  for _, tag in ipairs(row.item.Tags) do tags[#tags + 1] = Lang(tag) end
  outlet:GetText("Name").text = row.item.Name
  outlet:GetText("Tags").text = table.concat(tags, " · ")
  outlet:GetText("Price").text = string.format("%g %s", row.item.Price, Lang("gold"))
end

-- The item table of the configuration database, one row of the scroll list per item.
local function FillItems(lobby)
  -- Values are bound to the placeholders, never pasted into the text.
  local items = Orn.SqliteMgr.Current():Query(ItemRow, "select * from Item where Name <> ? order by Id", { "" })
  local contentObject = Child(lobby, "Panel/List/Content")
  local content = engine.ui.RectNode.Of(contentObject)
  local rows = {}
  for _, item in ipairs(items) do
    local object = Orn.Await(Orn.AssetbundleMgr.Current():LoadPrefab("UIItem/LobbyRow"))
    object.name = "Item" .. item.Id
    object:GetNode():SetParent(contentObject:GetNode(), false)
    Child(object, "Icon"):GetComponent(ImageSpriteIndex):SetIndex(iconOfTag[item.Tags[1]] or 3)
    local row = { object = object, item = item }
    FillRow(row)
    rows[#rows + 1] = row
  end
  -- Rows of 150 with 14 between them and 16 of padding above and below.
  -- The content spans the list's width (its anchors) and grows with the rows.
  content.sizeDelta = Vector2(0, #items * 150 + math.max(0, #items - 1) * 14 + 32)
  OrnHot.CLog.Log("configuration items:", #items, "first:", items[1] and items[1].Name)
  return rows
end

-- Switches every text of the running game: the labels that look their key up, and the rows.
local function SwitchLanguage(language, rows)
  if OrnHot.ILRMainCall.language == language then return end
  OrnHot.ILRMainCall.SetLanguage(language)
  OrnApp.Mgr.GetUI():RefreshLang()
  for _, row in ipairs(rows) do FillRow(row) end
  if Main.status then Main.status.label.text = Lang(Main.status.key) end
  OrnHot.CLog.Log("language:", language, "title:", Lang("title"))
end

-- Logs in through the publisher's SDK and waits for its answer.
local function Login(sdk)
  local answer
  sdk:Login(function(text) answer = text end, function(err) answer = "error: " .. err end)
  Orn.Await(Orn.RoutineBase.WaitUntil(function() return answer ~= nil end))
  return answer
end

-- The lobby until its Start button is tapped.
local function Lobby()
  local lobby = Orn.Await(OrnApp.Mgr.GetUI():LoadUI("Lobby", "UIMain"))
  local outlet = UIOutlet.Of(lobby)
  local rows = FillItems(lobby)
  local toggles = { en = "Languages/English", ja = "Languages/Japanese" }
  for language, path in pairs(toggles) do
    engine.ui.Toggle.Of(Child(lobby, path)):AddValueListener(function(on)
      if on then SwitchLanguage(language, rows) end
    end)
  end
  local started = false
  EventListener.Get(Child(lobby, "Start")).onClick = function() started = true end
  Orn.Await(OrnApp.Mgr.GetVersionCheck():Close())

  local sdk = SDK.Vamu.VamuSDKBase.Create(engine.SceneObject.Find("Main"))
  SDKMgr.SetVamu(sdk)
  sdk:Initilize()
  -- The status line shows a text by key, so that a language switch can show it again.
  Main.status = { label = outlet:GetText("Status"), key = "login" }
  local function Status(key)
    Main.status.key = key
    Main.status.label.text = Lang(key)
  end
  Status("login")
  local answer = Login(sdk)
  local role = sdk:GetRoleInfo()
  role.dataType = SDK.Vamu.SubmitRoleType.ENTER_GAME
  role.roleName = "Demo Hero"
  role.roleLevel = 1
  sdk:SubmitRoleData()
  Status("entered")
  OrnHot.CLog.Log("entered the game as", role.roleName, "after the login answer", answer)

  Orn.Await(Orn.RoutineBase.WaitUntil(function() return started end))
  OrnHot.CLog.Log("start tapped")
  return lobby
end

local function ShowGems()
  Main.hud:GetText("Gems").text = string.format("%s  %d / %d", Lang("gems"), Main.gems, Main.gemCount)
end

-- The arena: the level, its HUD with the stick that steers the hero, and the gems to collect.
local function Arena(lobby)
  Orn.Await(Orn.AssetbundleMgr.Current():LoadLevel("level/arena", "Arena", true))
  engine.SceneObject.Destroy(lobby)
  Main.status = nil
  local hud = Orn.Await(OrnApp.Mgr.GetUI():LoadUI("Hud", "UIMain"))
  Main.hud = UIOutlet.Of(hud)
  Main.hero = CharacterComponent.Get(engine.SceneObject.Find("Hero"))
  Main.hero:SetSize(2, 0.5)
  Main.hero.Rigidbody.mass = 100

  Main.gemCount = 0
  for _, name in ipairs({ "Gem1", "Gem2", "Gem3" }) do
    local gem = engine.SceneObject.Find(name)
    Main.gemCount = Main.gemCount + 1
    DropItemComponent.Get(gem).onTriggerEnter = function(kind)
      if not gem:IsActiveSelf() then return end
      gem:SetActive(false)
      Main.gems = Main.gems + 1
      ShowGems()
      OrnHot.CLog.Log("picked up", name, "gems:", Main.gems)
      EngineAnalytics.CustomEvent("gem_picked", { gem = name, gems = Main.gems, of = Main.gemCount })
    end
  end
  ShowGems()

  -- The NPC walks a path of the level's baked navigation mesh, around the rock in its way.
  local npcObject = engine.SceneObject.Find("Npc")
  local npc = CharacterComponent.Get(npcObject)
  npc:SetSize(1.8, 0.45)
  local from = npcObject:GetNode().position
  local goal = Vector3(2, 0, 4.5)
  local corners = engine.NavMesh.CalculatePath(from, goal)
  engine.NavMesh.SetSpeed(npc.NavAgent, 1.5)
  local walking = engine.NavMesh.WalkTo(npc.NavAgent, goal)
  OrnHot.CLog.Log("npc path:", #corners, "corners, walking:", walking)
  Main.npc = npc
  Main.npcNode = npcObject:GetNode()

  -- The stick's direction is screen-up for forward; the level's forward is +z.
  local stick = Child(hud, "Stick"):GetComponent(JoystickComponent)
  stick.onMove = function(dir) Main.hero.State:SetMoveDir(dir.x, dir.y) end
  stick.onDragState = function(dragging) if not dragging then Main.hero:StopMove() end end
  OrnHot.CLog.Log("level loaded")
end

local function Run()
  local lobby = Lobby()
  Arena(lobby)
end

function Main.Start()
  OrnHot.CLog.Log("hot-fix start:", Lang("title"))
  Orn.RunAsync(Run)
end

-- The stick pushes the hero like a sled on ice; the game keeps it to a walking pace.
local walkingPace = 3

local function KeepPace()
  local body = Main.hero and Main.hero.Rigidbody
  if not body then return end
  local v = body.velocity
  local speed = math.sqrt(v.x * v.x + v.z * v.z)
  if speed > walkingPace then
    body.velocity = Vector3(v.x * walkingPace / speed, v.y, v.z * walkingPace / speed)
  end
end

-- Where the NPC is, once a second while it walks, and when it arrives.
local function WatchNpc()
  if not Main.npc or Main.frames % 60 ~= 0 then return end
  local p = Main.npcNode.position
  local walking = engine.NavMesh.IsWalking(Main.npc.NavAgent)
  OrnHot.CLog.Log(string.format("npc at %.2f %.2f, %s", p.x, p.z, walking and "walking" or "arrived"))
  if not walking then Main.npc = nil end
end

function Main.Update(deltaTime)
  Main.frames = Main.frames + 1
  Main.elapsed = Main.elapsed + deltaTime
  KeepPace()
  WatchNpc()
end
