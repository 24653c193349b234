-- Entry module of the demo game, content version 1 (packaged with the client).
-- It reports itself to the BI collector, shows the game screen after half a second and exits
-- after two seconds of game time.
local Main = {}

local elapsed = 0
local entered = false
local exiting = false

function Awake()
  DemoVersion = "v1"
  print("[Demo] Main.Awake on content v1")
  local config = require("DemoConfig")
  print("[Demo] " .. config.greeting)
  CSBIManager.Instance:SendBIInfo("demo", "awake", "main", "v1")
end

function LuaUpdate(deltaTime)
  elapsed = elapsed + deltaTime
  if not entered and elapsed >= 0.5 then
    entered = true
    ApplicationManager.Instance:EnterGame()
    CSBIManager.Instance:SendBIInfoImmediately("demo", "enter_game", "main", string.format("%.2f", elapsed))
    print("[Demo] EnterGame")
  end
  if not exiting and elapsed >= 2.0 then
    exiting = true
    print("[Demo] Exit")
    ApplicationManager.Exit()
  end
end

function LuaLateUpdate() end
function LuaDestroy() print("[Demo] LuaDestroy") end
function OnLowMemory() end
function LuaOnApplicationFocus(hasFocus) end
function LuaOnApplicationPause(paused) end
function CreateLuaComponentByName(sceneObject, typeName) return nil end

return Main
