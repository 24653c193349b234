/*
 * Keeps Lua values for the host by anchoring each in the registry behind a cell that copies share.
 * FromStack makes the cell, Push looks the reference up again, and the last copy to go queues it
 * in dropped, which FromStack has released once 1024 entries wait.
 */
#include "platform/lua/value.h"

#include "platform/lua/stack.h"

namespace lua {
namespace detail {

RefCell::~RefCell() {
    // Never touches the state: the reference is freed by the environment's next tick.
    if (life && life->alive && ref >= 0) life->core->dropped.push_back(ref);
}

}  // namespace detail

Value Value::FromStack(lua_State* L, int idx) {
    Value v;
    const int type = lua_type(L, idx);
    if (type == LUA_TNIL || type == LUA_TNONE) return v;
    detail::EnvCore* core = detail::CoreOf(L);
    detail::CallGuard guard(core);  // allocating may run finalizers written in Lua
    if (core->dropped.size() >= 1024) core->ReleaseDropped();  // when nobody ticks
    auto cell = std::make_shared<detail::RefCell>();
    cell->life = core->life;
    cell->type = type;
    cell->identity = lua_topointer(L, idx);
    lua_pushvalue(L, idx);
    cell->ref = luaL_ref(L, LUA_REGISTRYINDEX);
    // These copies stay valid because m_cell keeps the cell, and with it the Life, in existence.
    v.m_life = cell->life.get();
    v.m_ref = cell->ref;
    v.m_cell = std::move(cell);
    return v;
}

std::uint64_t Value::EnvSerial() const { return m_cell ? m_cell->life->serial : 0; }

void Value::Push(lua_State* L) const {
    // A reference is an index into one registry; in another state the same number could name an
    // unrelated object.
    if (!m_cell || !m_cell->life->alive || detail::CoreOf(L) != m_cell->life->core) {
        lua_pushnil(L);
        return;
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_cell->ref);
}

bool operator==(const Value& a, const Value& b) {
    if (a.m_cell == b.m_cell) return true;
    if (!a.m_cell || !b.m_cell) return a.IsNil() && b.IsNil();
    if (a.m_cell->life != b.m_cell->life || a.m_cell->type != b.m_cell->type) return false;
    // Numbers and booleans have no address, so they fall through to a raw comparison inside Lua,
    // which needs the state to be open.
    if (a.m_cell->identity || b.m_cell->identity) return a.m_cell->identity == b.m_cell->identity;
    detail::EnvCore* core = a.LiveCore();
    if (!core) return false;
    detail::CallGuard guard(core);
    lua_State* L = core->L;
    detail::StackRestore restore(L);
    detail::EnsureStack(L, 2);
    a.Push(L);
    b.Push(L);
    return lua_rawequal(L, -1, -2) != 0;
}

long long Table::Length() const {
    detail::EnvCore* core = LiveCore();
    if (!core) return 0;
    detail::CallGuard guard(core);
    lua_State* L = core->L;
    detail::StackRestore restore(L);
    detail::EnsureStack(L, 1);
    Push(L);
    return static_cast<long long>(lua_rawlen(L, -1));
}

}  // namespace lua
