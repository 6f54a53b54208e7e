-- The game's own logger: Log is silent unless the shell's debug switch is on (orn play --debug);
-- Error always writes.
local CLog = Class("OrnHot.CLog")

CLog.isShowLog = true

function CLog.SetIsShowLog(isShow)
  CLog.isShowLog = isShow
end

function CLog.Log(...)
  if CLog.isShowLog then Orn.CLog.Log(...) end
end

function CLog.Error(...)
  Orn.CLog.Error(...)
end
