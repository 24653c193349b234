-- Entry module of the demo game, content version 2 (hot-updated from the dev server's CDN).
-- It reports itself to the BI collector, makes a signed API call and a datagram round trip, loads
-- an object template whose script component ticks every frame, shows the game screen and exits
-- after a few seconds of game time, once its BI events are delivered and its trace log is uploaded.
local Main = {}

local DemoTicker = require("DemoTicker")
local json = require("rapidjson")

-- The version of this code (the update check compares it with the server's latest).
local CODE_VERSION = "1.45.2"
-- The demo signs as the dev server's demo player.
local USER_ID = 10001

local elapsed = 0
local entered = false
local exiting = false
local ticker = nil
local uploaded = false  -- the log upload answered

local function Now() return Engine.Time.realtimeSinceStartup end

local function SignedApiCall()
  local net = NetLib.NetLibManager.Instance
  local started = Now()
  local request = net:CreateApiServerHttpRequest(USER_ID, os.time(), net:GetUrl("BL") .. "/api/demo.hello", 5000, 2)
  request:SetRequestString(json.encode({ hello = "v2", version = CODE_VERSION }))
  request:SetCallback(function()
    local answer = request.Status == 200 and json.decode(request:GetResponseString()) or nil
    if answer and answer.code == 0 then
      print(string.format("[Demo] api round trip ok in %.0f ms: %s", (Now() - started) * 1000, answer.api))
      CSBIManager.Instance:SendBIInfo("demo", "api", "main", "ok")
    else
      print("[Demo] api round trip failed: status " .. tostring(request.Status) .. " " .. tostring(request.ErrorMsg))
    end
  end)
  request:Send()
end

local function DatagramRoundTrip()
  local net = NetLib.NetLibManager.Instance
  local started = Now()
  local payload = "ping from v2"
  local request = net:CreateApiServerUdpRequest(USER_ID, net:GetUrl("BL-UDP"), 3000, 3)
  local writer = net:CreateBufferBlockWriter(request.ReqDatagram)
  writer:writeMessageId(request.MessageId)
  writer:write(payload)
  net:ReleaseBufferBlockWriter(writer)
  request.BodyLength = #payload
  request:SetCallback(function()
    local reply = request.RespDatagram:GetString()
    if request.Rcode == NetLib.ResultCode.Succeeded and string.find(reply, "ok:" .. payload, 1, true) then
      print(string.format("[Demo] udp round trip ok in %.0f ms", (Now() - started) * 1000))
      CSBIManager.Instance:SendBIInfo("demo", "udp", "main", "ok")
    else
      print("[Demo] udp round trip failed: " .. tostring(request.Rcode) .. " " .. tostring(request.ErrorMsg))
    end
  end)
  request:Send()
end

local function LoadTicker()
  AddressableLoader.LoadPrefab("Assets/Prefabs/Ticker.template.json", nil, nil, function(sceneObject)
    ticker = sceneObject
    print("[Demo] ticker loaded: " .. tostring(sceneObject ~= nil))
  end)
end

function Awake()
  DemoVersion = "v2"
  ProjectConfig.CLIENT_CODE_VERSION = CODE_VERSION
  print("[Demo] Main.Awake on content v2 (code " .. ProjectConfig.CLIENT_CODE_VERSION .. ")")
  CSBIManager.Instance:SendBIInfo("demo", "awake", "main", "v2")
  SignedApiCall()
  DatagramRoundTrip()
  LoadTicker()
end

function LuaUpdate(deltaTime)
  elapsed = elapsed + deltaTime
  if not entered and elapsed >= 0.5 then
    entered = true
    ApplicationManager.Instance:EnterGame()
    HarbelProfiler.Instance:EnterGame()
    HarbelProfiler.Instance:StartSession("demo")  -- measured from the game screen to the exit
    CSBIManager.Instance:SendBIInfoImmediately("demo", "enter_game", "main", "v2")
    print("[Demo] EnterGame")
    -- As a player asking support for help: the trace log goes to the log upload endpoint.
    ApplicationManager.Instance:UploadUserLog(function(ok, text)
      uploaded = true
      print("[Demo] log upload: " .. tostring(ok) .. " " .. text)
    end)
  end
  -- After three seconds, exit once the BI logger has delivered this run's events (what is still
  -- queued at exit would only reach the collector on the next start), or after fifteen anyway.
  if not exiting and elapsed >= 3.0 then
    local bi = CSBIManager.Instance
    local delivered = bi:QueuedRecordCount() == 0 and not bi.IsSending and bi.InFlightCount == 0
    if (delivered and uploaded) or elapsed >= 15.0 then
      exiting = true
      print("[Demo] ticker ticked " .. DemoTicker.totalTicks .. " frames")
      local profiler = HarbelProfiler.Instance
      local heap = profiler:GetMemorySize("Lua")
      local ok, total, monoReserved, monoUsed, nativeReserved, nativeUsed, lua, texture, bundles, frames, frametime =
        profiler:EndSession("demo")
      print(string.format("[Demo] session report: %s, Lua heap %d bytes, Lua %+d bytes, %d frames, %.2f ms per frame",
        tostring(ok), heap, lua, frames, frametime))
      print(string.format("[Demo] Exit after %.1f s, BI events %s", elapsed, delivered and "delivered" or "still queued"))
      ApplicationManager.Exit()
    end
  end
end

function LuaLateUpdate() end
function LuaDestroy() print("[Demo] LuaDestroy") end
function OnLowMemory() end
function LuaOnApplicationFocus(hasFocus) end
function LuaOnApplicationPause(paused) end

function CreateLuaComponentByName(sceneObject, typeName)
  if typeName == "DemoTicker" then return DemoTicker.New(sceneObject) end
  return nil
end

return Main
