-- The game's entry: the shell calls Main.Start once after the hot update and Main.Update every frame.
local Main = Class("OrnHot.Main")

-- One row of the configuration table "Settings" (tables/Settings.json); each column with its cell type.
local SettingRow = Class("OrnHot.SettingRow")
SettingRow.__columns = { "Key:String", "Value:String" }

-- The table as key -> value.
local function ReadSettings()
  local settings = {}
  for _, row in ipairs(Orn.SqliteMgr.Current():Query(SettingRow, "select * from Settings")) do
    settings[row.Key] = row.Value
  end
  return settings
end

-- Calls fn when the object is tapped. The one place that knows how a tap is bound.
local function OnTap(object, fn)
  EventListener.Get(object).onClick = function(eventData) fn() end
end

-- A tap on Play: the level of the bundle level/garden is added to the open scenes.
local function EnterGarden(message, settings)
  message.text = settings.loading
  Orn.Await(Orn.AssetbundleMgr.Current():LoadLevel("level/garden", "Garden", true))
  print("level loaded: Garden")
end

local function Run()
  local settings = ReadSettings()
  -- The screen of the bundle ui/home, placed in the layer UIMain of the UI root.
  local home = Orn.Await(OrnApp.Mgr.GetUI():LoadUI("Home", "UIMain"))
  local message = UIOutlet.Of(home):GetText("Message")
  message.text = settings.greeting
  OnTap(engine.SceneObject.Find("Play"), function()
    Orn.RunAsync(EnterGarden, message, settings)
  end)
  -- The update screen fades out over the new screen.
  Orn.Await(OrnApp.Mgr.GetVersionCheck():Close())
  print("home shown: " .. settings.greeting)
end

function Main.Start()
  Orn.RunAsync(Run)
end

function Main.Update(deltaTime)
end
