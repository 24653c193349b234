-- Entry module of the demo game, content version 1 (packaged with the client).
-- It reports itself to the BI collector and asks the server whether newer code exists; if so it
-- hands over to the hot-update restart (once per run: a failed update goes on with this code).
-- Otherwise it shows the game screen after half a second and exits after two seconds.
local Main = {}

local json = require("rapidjson")
local config = require("DemoConfig")

local elapsed = 0
local entered = false
local exiting = false
local waitingForUpdate = false

-- "a.b.c" is newer than "x.y.z"?
local function IsNewer(a, b)
  local pa, pb = {}, {}
  for n in string.gmatch(a, "%d+") do pa[#pa + 1] = tonumber(n) end
  for n in string.gmatch(b, "%d+") do pb[#pb + 1] = tonumber(n) end
  for i = 1, math.max(#pa, #pb) do
    local x, y = pa[i] or 0, pb[i] or 0
    if x ~= y then return x > y end
  end
  return false
end

local function AskForUpdate()
  local net = NetLib.NetLibManager.Instance
  local request = net:CreateGeneralHttpRequest(net:GetCheckHotfixUrl(), "GET", 5000, 2)
  waitingForUpdate = true
  request:SetCallback(function()
    waitingForUpdate = false
    local answer = request.Status == 200 and json.decode(request:GetResponseString()) or nil
    local latest = answer and answer.update and answer.codeVersion or nil
    print("[Demo] update check: " .. tostring(request.Status) .. ", latest code " .. tostring(latest))
    if latest and IsNewer(latest, ProjectConfig.CLIENT_CODE_VERSION) then
      print("[Demo] hot update to " .. latest)
      ApplicationManager.Instance:CheckRemoteHotfixRestart()
    end
  end)
  request:Send()
end

function Awake()
  DemoVersion = "v1"
  print("[Demo] Main.Awake on content v1")
  print("[Demo] " .. config.greeting)
  CSBIManager.Instance:SendBIInfo("demo", "awake", "main", "v1")
  if ApplicationManager.Instance.hotfixRestartCount == 0 then AskForUpdate() end
end

function LuaUpdate(deltaTime)
  if waitingForUpdate then return end
  elapsed = elapsed + deltaTime
  if not entered and elapsed >= 0.5 then
    entered = true
    ApplicationManager.Instance:EnterGame()
    CSBIManager.Instance:SendBIInfoImmediately("demo", "enter_game", "main", "v1")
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
