/* A stand-in for EmmyLua's native library "emmy_core": tcpListen(host, port) listens on the
 * loopback port for the IDE, waitIDE() waits (at most 20 s) until the IDE has connected. The
 * sockets close with the Lua state. */
#include <arpa/inet.h>
#include <lua5.4/lua.hpp>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// Offers Lua a module table whose two functions share one Sockets block, held as a userdata in
// their upvalues. tcpListen must come first and fills listenFd; waitIDE needs that descriptor and
// fills ideFd. A value of -1 marks a descriptor that is not open, and the userdata's __gc closes
// whatever is still open.
struct Sockets {
    int listenFd;
    int ideFd;
};

namespace {

Sockets* Get(lua_State* L) { return static_cast<Sockets*>(lua_touserdata(L, lua_upvalueindex(1))); }

int TcpListen(lua_State* L) {
    Sockets* s = Get(L);
    // The port is the second argument. The first, the host, is not read: the socket is bound to
    // loopback whatever it says.
    const lua_Integer port = luaL_checkinteger(L, 2);
    if (s->listenFd >= 0) return luaL_error(L, "emmy_core stand-in: already listening");
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    struct sockaddr_in addr = {};
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<unsigned short>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || bind(fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 4) != 0) {
        // luaL_error does not return, so the descriptor has to be closed before it.
        if (fd >= 0) close(fd);
        return luaL_error(L, "emmy_core stand-in: cannot listen on port %d", static_cast<int>(port));
    }
    s->listenFd = fd;
    lua_pushboolean(L, 1);
    return 1;
}

int WaitIDE(lua_State* L) {
    Sockets* s = Get(L);
    struct pollfd p = {s->listenFd, POLLIN, 0};
    if (s->listenFd < 0) return luaL_error(L, "emmy_core stand-in: not listening");
    // 0 means the 20 seconds have passed and -1 that poll failed; both end in the same error. With
    // 1, a connection is waiting.
    if (poll(&p, 1, 20000) != 1) return luaL_error(L, "emmy_core stand-in: no IDE connected");
    s->ideFd = accept(s->listenFd, nullptr, nullptr);
    if (s->ideFd >= 0) {
        const ssize_t sent = write(s->ideFd, "emmy stand-in ready\n", 20);
        (void)sent;
    }
    lua_pushboolean(L, s->ideFd >= 0);
    return 1;
}

int Close(lua_State* L) {
    Sockets* s = static_cast<Sockets*>(lua_touserdata(L, 1));
    if (s->ideFd >= 0) close(s->ideFd);
    if (s->listenFd >= 0) close(s->listenFd);
    // Resetting both makes a second call harmless, since a closed descriptor number may already
    // belong to something else.
    s->ideFd = s->listenFd = -1;
    return 0;
}

}  // namespace

extern "C" int luaopen_emmy_core(lua_State* L) {
    Sockets* s = static_cast<Sockets*>(lua_newuserdatauv(L, sizeof(Sockets), 0));
    // Set before the metatable is attached, so __gc can never see uninitialised numbers and close
    // foreign descriptors.
    s->listenFd = s->ideFd = -1;
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, Close);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    lua_createtable(L, 0, 3);
    // The stack is userdata, module. Index -2 copies the userdata as the closure's upvalue, and
    // setfield restores the same layout for the next function.
    lua_pushvalue(L, -2);
    lua_pushcclosure(L, TcpListen, 1);
    lua_setfield(L, -2, "tcpListen");
    lua_pushvalue(L, -2);
    lua_pushcclosure(L, WaitIDE, 1);
    lua_setfield(L, -2, "waitIDE");
    lua_pushvalue(L, -2);
    lua_setfield(L, -2, "__sockets"); /* keeps the userdata alive with the module */
    return 1;
}
