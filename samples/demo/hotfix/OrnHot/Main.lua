-- Entry point: Start once after loading, Update every frame.
local Main = Class("OrnHot.Main")

Main.frames = 0
Main.elapsed = 0

-- A row of the configuration table "Item", fields in column order with their cell types.
local ItemRow = Class("OrnHot.ItemRow")
ItemRow.__columns = { "Id:Int32", "Name:String", "Price:Single", "Tags:String[]", "Bundles:List<Int32[]>" }

local function Lang(key)
  return OrnHot.ILRMainCall.GetLang(key, -1)
end

-- The item table of the configuration database, one line per row.
local function ItemLines()
  -- Values are bound to the placeholders, never pasted into the text.
  local rows = Orn.SqliteMgr.Current():Query(ItemRow, "select * from Item where Name <> ? order by Id", { "" })
  local lines = {}
  for _, row in ipairs(rows) do
    lines[#lines + 1] = string.format("%d   %s   %.1f   %s", row.Id, row.Name, row.Price, table.concat(row.Tags, ", "))
  end
  OrnHot.CLog.Log("configuration items:", #rows, "first:", rows[1] and rows[1].Name)
  return table.concat(lines, "\n")
end

-- Logs in through the publisher's SDK and waits for its answer.
local function Login(sdk)
  local answer
  sdk:Login(function(text) answer = text end, function(err) answer = "error: " .. err end)
  Orn.Await(Orn.RoutineBase.WaitUntil(function() return answer ~= nil end))
  return answer
end

local function Run()
  local lobby = Orn.Await(OrnApp.Mgr.GetUI():LoadUI("Lobby", "UIMain"))
  local outlet = lobby:GetComponent(UIOutlet)
  -- Outlets come back as their own class: a text widget here.
  outlet:Get("Items").text = ItemLines()
  Orn.Await(OrnApp.Mgr.GetVersionCheck():Close())

  local sdk = SDK.Vamu.VamuSDKBase.Create(engine.SceneObject.Find("Main"))
  SDKMgr.SetVamu(sdk)
  sdk:Initilize()
  local status = outlet:Get("Status")
  status.text = Lang("login")
  local answer = Login(sdk)

  local role = sdk:GetRoleInfo()
  role.dataType = SDK.Vamu.SubmitRoleType.ENTER_GAME
  role.roleName = "Demo Hero"
  role.roleLevel = 1
  sdk:SubmitRoleData()
  status.text = Lang("entered")
  OrnHot.CLog.Log("entered the game as", role.roleName, "after the login answer", answer)

  -- Into the level: the lobby goes, the arena comes, and the hero walks to the pickup.
  Orn.Await(Orn.RoutineBase.WaitForSeconds(0.5))
  Orn.Await(Orn.AssetbundleMgr.Current():LoadLevel("level/arena", "Arena", true))
  engine.Object.Destroy(lobby)
  Main.hero = engine.SceneObject.Find("Hero"):GetComponent(CharacterComponent)
  Main.hero:SetSize(2, 0.5)
  Main.hero.Rigidbody.mass = 100
  engine.SceneObject.Find("Pickup"):GetComponent(DropItemComponent).onTriggerEnter = function(kind)
    OrnHot.CLog.Log("picked up item kind", kind)
  end
  Main.walkUntil = Main.elapsed + 1.0
  OrnHot.CLog.Log("level loaded")
end

-- The scripted stick: straight right while walking, then let go.
local function Steer()
  if not Main.hero then return end
  if Main.elapsed < Main.walkUntil then
    Main.hero.State:SetMoveDir(1, 0)
  else
    Main.hero:StopMove()
    Main.hero = nil
  end
end

function Main.Start()
  OrnHot.CLog.Log("hot-fix start:", Lang("title"))
  Orn.RunAsync(Run)
end

function Main.Update(deltaTime)
  Main.frames = Main.frames + 1
  Main.elapsed = Main.elapsed + deltaTime
  Steer()
end
