-- Events and text lookups that the shell forwards to the game.
local ILRMainCall = Class("OrnHot.ILRMainCall")

local texts = {
  title = "My Game",
}

-- The text of a key for the localised widgets (kind is -1); a missing key shows the key itself.
function ILRMainCall.GetLang(key, kind)
  return texts[key] or key
end

function ILRMainCall.OnApplicationFocus(hasFocus)
end

function ILRMainCall.OnApplicationQuit()
end
