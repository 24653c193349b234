-- A script component: counts the frames it is ticked (per component and in all).
local DemoTicker = { totalTicks = 0 }
DemoTicker.__index = DemoTicker

function DemoTicker.New(sceneObject)
  return setmetatable({ sceneObject = sceneObject, ticks = 0 }, DemoTicker)
end

function DemoTicker:Awake() print("[Demo] " .. tostring(self.label) .. " awake") end
function DemoTicker:Update(deltaTime)
  self.ticks = self.ticks + 1
  DemoTicker.totalTicks = DemoTicker.totalTicks + 1
end

return DemoTicker
