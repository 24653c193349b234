-- An entry module that touches each class the scripts reach through the framework's bindings
-- once: a real call with a checked result, and a call with an argument of the wrong type that
-- must fail with a Lua error naming the class and the member. The host runs the cases with
-- HostCallLuaMethod("Probe", "Run") once the scripts have started; the results are in `probe`.
local Main = {}

function Awake() print('[Probe] Awake') end
function LuaUpdate(dt) end
function LuaLateUpdate() end
function LuaDestroy() end
function OnLowMemory() end
function LuaOnApplicationFocus(hasFocus) end
function LuaOnApplicationPause(paused) end
function CreateLuaComponentByName(sceneObject, typeName) return nil end

local app = function() return ApplicationManager.Instance end
local profiler = function() return HarbelProfiler.Instance end

-- class, member: what the error must name; run: the real call, returning the value to compare
-- with expect (true when there is none); bad: the call with a wrong argument type.
local cases = {
  {class = 'DebugInfo', member = 'SetInfo',
   run = function() local d = app():GetDebugInfo(); d:SetInfo('probe info'); return d.info end, expect = 'probe info',
   bad = function() app():GetDebugInfo():SetInfo(42) end},
  {class = 'EncryptionHandler', member = 'GetMD5',
   run = function() return EncryptionHandler.GetMD5('abc') end, expect = '900150983cd24fb0d6963f7d28e17f72',
   bad = function() EncryptionHandler.GetMD5({}) end},
  {class = 'EncryptionHandler', member = 'Decrypt',
   run = function() return EncryptionHandler.Decrypt(EncryptionHandler.Encrypt('probe text')) end, expect = 'probe text',
   bad = function() EncryptionHandler.Decrypt(false) end},
  {class = 'Base32', member = 'Encode',
   run = function() local s = Base32.Encode(123456, true); return #s == 8 and Base32.Decode(s) end, expect = 123456,
   bad = function() Base32.Encode('123456', true) end},
  {class = 'Base32', member = 'Decode',
   run = function()
     local count, out = Base32.Decode(string.rep('\0', 8), 0, 8, string.rep('\255', 5), 0)
     return count == 5 and out == string.rep('\0', 5)
   end,
   bad = function() Base32.Decode('AAAAAAAA', 'x', 8, '', 0) end},
  {class = 'UnencryptedPersistentDict', member = 'Set',
   run = function()
     local d = UnencryptedPersistentDict.Create('probe_plain')
     d:Set('k', 'v')
     return d:Serialize() and d.formatVersion == 1 and UnencryptedPersistentDict.Create('probe_plain'):Get('k')
   end, expect = 'v',
   bad = function() UnencryptedPersistentDict.Create('probe_plain'):Set('k', 5) end},
  {class = 'EncryptedPersistentDict', member = 'Create',
   run = function()
     local d = EncryptedPersistentDict.Create('probe_enciphered')
     d:FromJson('{"a":"1","b":"2"}')
     d:Serialize()
     local again = EncryptedPersistentDict.Create('probe_enciphered')
     return not again:IsCracked() and again.formatVersion == 2 and again:GetDataDict().b
   end, expect = '2',
   bad = function() EncryptedPersistentDict.Create(nil) end},
  {class = 'PathHelper', member = 'GetExtension',
   run = function()
     return PathHelper.GetCdnPath() == PathHelper.GetWritablePath() .. 'cdn/' and PathHelper.GetExtension('a/b.tar.gz')
   end, expect = '.gz',
   bad = function() PathHelper.GetExtension(1) end},
  {class = 'Vantio.PlatformInterface', member = 'IsAppInstalled',
   run = function() local p = Vantio.PlatformInterface.Instance; return p:GetChannel() == Harbel.Channels.GOOGLEPLAY and p:IsAppInstalled('x') end,
   expect = false,
   bad = function() Vantio.PlatformInterface.Instance:IsAppInstalled(3) end},
  {class = 'Vantio.PlatformInterface', member = 'RequestATTPermission',
   run = function() local got; Vantio.PlatformInterface.Instance:RequestATTPermission(function(s) got = s end); return got end,
   expect = 1,
   bad = function() Vantio.PlatformInterface.Instance:RequestATTPermission('yes') end},
  {class = 'Harbel.Channels', member = 'AMAZON',
   run = function() return Harbel.Channels.AMAZON end, expect = 501,
   bad = function() Harbel.Channels.AMAZON = 1 end},
  {class = 'Vantio.FirebaseManager', member = 'LogEvent',
   run = function() local f = Vantio.FirebaseManager.Instance; f:CrashlyticsLog('probe'); return f:LogEvent('probe', '{}') == nil end,
   bad = function() Vantio.FirebaseManager.Instance:LogEvent(1, 2) end},
  {class = 'CSErrorMonitor', member = 'luaTolerateExceptionCount',
   run = function()
     local m = CSErrorMonitor.Instance
     local before = m.luaTolerateExceptionCount
     m.luaTolerateExceptionCount = 31
     local after = m.luaTolerateExceptionCount
     m.luaTolerateExceptionCount = before
     return before == 30 and m:ReportCount('never reported') == 0 and after
   end, expect = 31,
   bad = function() CSErrorMonitor.Instance.luaTolerateExceptionCount = 'many' end},
  {class = 'InGameProfiler', member = 'fpsCheckInterval',
   run = function()
     local g = InGameProfiler.instance
     return g ~= nil and InGameProfiler.processorCount >= 1 and InGameProfiler.resolution.width >= 0 and g.fpsCheckInterval
   end, expect = 1,
   bad = function() InGameProfiler.instance.fpsCheckInterval = 'often' end},
  {class = 'HarbelProfiler', member = 'StartFrameTime',
   run = function()
     local p = profiler()
     local started = p:StartSession('probe')
     local ok, total, mr, mu, nr, nu, lua = p:EndSession('probe')
     return p.inited and started and ok and math.type(lua) == 'integer' and p:GetMemorySize('Lua') > 0 and p:GetFPS('none')
   end, expect = 0,
   bad = function() profiler():StartFrameTime('x', 'fast', 1) end},
  {class = 'TimeStamp', member = 'time',
   run = function()
     local t = profiler():CreateTimeStamp('probe', 'tag')
     return t:End() and not t:End() and t.time >= 0 and t.name .. '/' .. t.tag
   end, expect = 'probe/tag',
   bad = function() profiler():CreateTimeStamp('probe', 'tag').time = 1 end},
  {class = 'LocalizationModel', member = 'GetRivoMaterial',
   run = function()
     local l = LocalizationModel.Instance
     return l:GetCurLanguage() == Language.EN_US and l:GetRivoMaterial(RivoMaterialType.Default) == nil and l:GetCurLanguageInString()
   end, expect = 'EN_US',
   bad = function() LocalizationModel.Instance:GetRivoMaterial('bold') end},
  {class = 'GameTextModel', member = 'LoadText',
   run = function()
     local g = GameTextModel.Instance
     return g:LoadText('{"probe_key": "Hi {0}, {1:F1}"}') and g:GetText('probe_key', 'you', 2)
   end, expect = 'Hi you, 2.0',
   bad = function() GameTextModel.Instance:LoadText(5) end},
  {class = 'Language', member = 'JA',
   run = function() return Language.JA + RivoMaterialType.CommonDesc end, expect = 11,
   bad = function() Language.JA = 0 end},
  {class = 'NetLibManager', member = 'Instance',
   run = function()
     return rawequal(NetLibManager, NetLib.NetLibManager) and rawequal(BufferBlockReader, NetLib.BufferBlockReader)
       and rawequal(BufferBlockWriter, NetLib.BufferBlockWriter) and NetLibManager.Instance == NetLib.NetLibManager.Instance
   end,
   bad = function() NetLibManager.Instance:GetUrl(5) end, badMember = 'GetUrl'},
  {class = 'ApplicationManager', member = 'GetInstallUUID',
   run = function()
     local id, installed = app():GetInstallUUID()
     return id == app().installId and installed:match('^%d%d%d%d%-%d%d%-%d%d %d%d:%d%d:%d%d$') ~= nil
       and ApplicationManager.FirstOpenTimeKey
   end, expect = 'FirstOpenTime',
   bad = function() ApplicationManager.GetInstallUUID(5) end},
  {class = 'LoadingSlider', member = 'SetValue',
   run = function() local s = app():GetEaseSlider(); s:SetValue(0.5); return s:GetValue() end, expect = 0.5,
   bad = function() app():GetEaseSlider():SetValue('half') end},
  {class = 'ProjectConfig', member = 'BUILD_NUMBER',
   run = function()
     local before = ProjectConfig.BUILD_NUMBER
     ProjectConfig.BUILD_NUMBER = '4242'
     local after = ProjectConfig.BUILD_NUMBER
     ProjectConfig.BUILD_NUMBER = before
     return #ProjectConfig.GAME_TOKEN == 6 and type(ProjectConfig.BUILD_TIME) == 'string' and after
   end, expect = '4242',
   bad = function() ProjectConfig.BUILD_NUMBER = 4242 end},
  {class = 'CSBIManager', member = 'serverTimeDelta',
   run = function()
     local m = CSBIManager.Instance
     m.serverTimeDelta = 7
     local got = m.serverTimeDelta
     m.serverTimeDelta = 0
     return got
   end, expect = 7,
   bad = function() CSBIManager.Instance.serverTimeDelta = 'late' end},
  {class = 'Engine.Tween', member = 'Kill',
   run = function()
     local go = Engine.SceneObject.Create('probe spinner')
     spinTween = TransformExt.DORotateLoop(go.node, 1)
     local active = spinTween:IsActive()
     spinTween:Kill()
     Engine.Object.Destroy(go)
     return active and not spinTween:IsActive()
   end,
   bad = function() spinTween:Kill('now') end},
  {class = 'Vantio.PlayerPrefsT', member = 'GetInt',
   run = function() Vantio.PlayerPrefsT.SetInt('probe_int', 3); return Vantio.PlayerPrefsT.GetInt('probe_int') end, expect = 3,
   bad = function() Vantio.PlayerPrefsT.GetInt('probe_int', 'three') end},
}

function Main.Run()
  probe = {}
  for i, c in ipairs(cases) do
    local r = {class = c.class, member = c.member}
    local ok, got = pcall(c.run)
    if not ok then r.run = 'raised: ' .. tostring(got)
    elseif (c.expect == nil and got == true) or (c.expect ~= nil and got == c.expect) then r.run = 'ok'
    else r.run = 'got ' .. tostring(got) .. ', expected ' .. tostring(c.expect == nil and true or c.expect) end
    local bok, message = pcall(c.bad)
    if bok then
      r.bad = 'no error'
    else
      local text = tostring(message)
      local member = c.badMember or c.member
      if text:find(c.class, 1, true) and text:find(member, 1, true) then r.bad = 'ok'
      else r.bad = 'unclear error: ' .. text end
    end
    probe[i] = r
  end
end

function HostCallLuaMethod(script, func, argv)
  if script == 'Probe' and Main[func] then Main[func]() end
end

return Main
