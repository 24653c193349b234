/*
 * Splits an error text at its first traceback marker; message and traceback both omit the newline
 * between them.
 */
#include "platform/lua/lua_exception.h"

namespace lua {

LuaException::LuaException(const std::string& text) : std::runtime_error(text) {
    static constexpr const char* MARK = "\nstack traceback:";
    const std::size_t at = text.find(MARK);
    if (at == std::string::npos) {
        m_message = text;
    } else {
        m_message = text.substr(0, at);
        m_traceback = text.substr(at + 1);
    }
}

}  // namespace lua
