-- Events and text lookups the shell forwards to the game.
local ILRMainCall = Class("OrnHot.ILRMainCall")

local texts = {
  title = "Orn Demo",
  start = "Start",
  loading = "Loading...",
  welcome = "Welcome back, adventurer",
  items = "Items of the configuration database",
  login = "Signing in with the publisher...",
  entered = "Signed in: role submitted",
}

-- kind is -1 from the localised widgets; a missing key shows the key itself, never nothing.
function ILRMainCall.GetLang(key, kind)
  return texts[key] or key
end

function ILRMainCall.OnApplicationFocus(hasFocus)
  OrnHot.CLog.Log("focus", hasFocus)
end

function ILRMainCall.OnApplicationQuit()
  OrnHot.CLog.Log("quit after", OrnHot.Main.frames, "frames")
end
