-- Entry module of the demo game, content version 1 (packaged with the client).
local Main = {}

function Awake()
  DemoVersion = "v1"
  print("[Demo] Main.Awake on content v1")
end

function LuaUpdate(deltaTime, unscaledDeltaTime)
  DemoFrames = (DemoFrames or 0) + 1
end

function LuaLateUpdate() end
function LuaDestroy() print("[Demo] LuaDestroy") end
function OnLowMemory() end
function LuaOnApplicationFocus(hasFocus) end
function LuaOnApplicationPause(paused) end
function CreateLuaComponentByName(name) return nil end

return Main
