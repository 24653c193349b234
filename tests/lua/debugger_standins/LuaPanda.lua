-- A stand-in for the LuaPanda debugger client: connects to the debugger machine with the Lua
-- socket library, as the real client does, and announces itself. Enough to see an attach arrive.
local socket = require('socket')

local M = {}

function M.start(host, port)
  local connection = assert(socket.tcp())
  connection:settimeout(5)
  local ok, err = connection:connect(host, port)
  if not ok then
    error('LuaPanda stand-in: cannot reach ' .. tostring(host) .. ':' .. tostring(port) .. ': ' .. tostring(err))
  end
  assert(connection:send('LuaPanda stand-in attached ' .. _VERSION .. '\n'))
  M.connection = connection
  return true
end

function M.stop()
  if M.connection then
    M.connection:close()
    M.connection = nil
  end
end

return M
