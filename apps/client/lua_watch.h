// harbel-client --watch: watches the --lua-dir folder (inotify, every subfolder) and, when .lua
// files change, compile-checks them and asks for the normal restart, so the running game starts
// again on the edited code. A file that does not compile is reported and no restart happens.
//
// Main thread: Poll is called once a frame and never blocks.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>

class LuaWatch {
public:
    // `restart` runs when changed files all compile; `report` gets one line per change seen.
    LuaWatch(std::filesystem::path folder, std::function<void()> restart, std::function<void(const std::string&)> report);
    ~LuaWatch();
    LuaWatch(const LuaWatch&) = delete;
    LuaWatch& operator=(const LuaWatch&) = delete;

    // False with `error` when the folder cannot be watched.
    bool Start(std::string& error);
    // Reads pending events; a batch of changes restarts once, on the frame after the last event,
    // so an editor's save (write, rename) is seen whole.
    void Poll();

private:
    void AddFolder(const std::filesystem::path& folder);
    bool AllCompile();

    std::filesystem::path m_folder;
    std::function<void()> m_restart;
    std::function<void(const std::string&)> m_report;
    int m_fd = -1;
    std::map<int, std::filesystem::path> m_watches;
    std::set<std::filesystem::path> m_changed;
};
