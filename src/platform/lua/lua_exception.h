// A Lua error that reached the host.
#pragma once

#include <stdexcept>
#include <string>

namespace lua {

// Thrown by every host-side entry into Lua (running a chunk, calling a Lua function, reading a
// table through its metamethods) when the Lua code raised an error. what() is the error message
// followed by the Lua traceback; the engine logs it as "LuaException: " + what().
class LuaException : public std::runtime_error {
public:
    explicit LuaException(const std::string& text);

    // The error message alone, and the traceback alone (empty when there is none).
    const std::string& message() const { return m_message; }
    const std::string& traceback() const { return m_traceback; }

private:
    std::string m_message;
    std::string m_traceback;
};

}  // namespace lua
