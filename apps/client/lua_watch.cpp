/*
 * Collects changed Lua paths from inotify and, once a poll brings no new ones, compiles them all
 * and asks for a restart. Start must succeed before Poll is useful: it opens the descriptor and
 * maps each watch number to its folder, which Poll needs to rebuild full paths. The changed set
 * carries a batch from one frame to the next.
 */
#include "lua_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <lua5.4/lua.hpp>

#include "platform/engine/atomic_file.h"

namespace {

constexpr std::uint32_t kEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_MOVED_FROM;

bool IsLua(const std::filesystem::path& p) { return p.extension() == ".lua"; }

}  // namespace

LuaWatch::LuaWatch(std::filesystem::path folder, std::function<void()> restart, std::function<void(const std::string&)> report)
    : m_folder(std::move(folder)), m_restart(std::move(restart)), m_report(std::move(report)) {}

LuaWatch::~LuaWatch() {
    if (m_fd >= 0) close(m_fd);
}

bool LuaWatch::Start(std::string& error) {
    // Non-blocking, so the read loop in Poll ends when the queue is empty instead of stalling the
    // frame.
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    std::error_code ec;
    if (!std::filesystem::is_directory(m_folder, ec)) {
        error = m_folder.string() + " is not a folder";
        return false;
    }
    AddFolder(m_folder);
    for (auto it = std::filesystem::recursive_directory_iterator(m_folder, ec); !ec && it != std::filesystem::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_directory(ec)) AddFolder(it->path());
    return true;
}

void LuaWatch::AddFolder(const std::filesystem::path& folder) {
    const int wd = inotify_add_watch(m_fd, folder.c_str(), kEvents);
    if (wd >= 0) m_watches[wd] = folder;
}

void LuaWatch::Poll() {
    if (m_fd < 0) return;
    alignas(inotify_event) char buffer[8192];
    bool events = false;
    for (;;) {
        const ssize_t n = read(m_fd, buffer, sizeof buffer);
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            // Records vary in length: a 16-byte header with a 16-byte padded name moves on by 32.
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            const auto folder = m_watches.find(e->wd);
            // A zero length means the event names no entry inside the folder, so there is no path
            // to build.
            if (folder == m_watches.end() || e->len == 0) continue;
            const std::filesystem::path path = folder->second / e->name;
            if ((e->mask & IN_ISDIR) && (e->mask & (IN_CREATE | IN_MOVED_TO))) {
                AddFolder(path);
                continue;
            }
            if (!IsLua(path) || (e->mask & IN_CREATE)) continue;  // a created file is seen again when written
            m_changed.insert(path);
            events = true;
        }
    }
    // Restart on the first quiet frame after a batch.
    if (events || m_changed.empty()) return;
    std::string names;
    for (const auto& p : m_changed) names += (names.empty() ? "" : ", ") + p.lexically_relative(m_folder).generic_string();
    const bool compiles = AllCompile();
    // Cleared after a failure too, so the same error is not reported every frame; the next attempt
    // waits for another change.
    m_changed.clear();
    if (!compiles) return;
    m_report("[LuaWatch] changed: " + names + "; restarting on the new code");
    m_restart();
}

bool LuaWatch::AllCompile() {
    bool ok = true;
    // A throwaway state: the chunks are loaded but not run, and the game's own state is untouched.
    lua_State* L = luaL_newstate();
    for (const auto& path : m_changed) {
        std::string code;
        if (engine::ReadWholeFile(path, code) != engine::ReadFileResult::Ok) continue;  // deleted: the pack serves it again
        std::string chunk = "@";  // appended: g++ 12 misreads "@" + string at -O3 (-Wrestrict)
        chunk += path.string();
        // Mode "t" accepts source text only and refuses precompiled chunks. The loop goes on after
        // an error, so one pass reports every broken file.
        if (luaL_loadbufferx(L, code.data(), code.size(), chunk.c_str(), "t") != LUA_OK) {
            m_report(std::string("[LuaWatch] not restarting: ") + lua_tostring(L, -1));
            ok = false;
        }
        // Drops the loaded chunk or the error message before the next file.
        lua_settop(L, 0);
    }
    lua_close(L);
    return ok;
}
