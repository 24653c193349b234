// Content of the boot benchmark: the demo's content folder copied to a temp folder with its own
// entry module, built once (before anything is timed) by the content tool.
#pragma once

#include <filesystem>
#include <string>

namespace bootbench {

// A fresh folder under the system temp folder, removed with everything in it on destruction.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& prefix = "harbel-bootbench");
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

struct BuiltContent {
    std::filesystem::path folder;   // what the client takes as --content
    std::filesystem::path catalog;  // the packaged catalog in it
};

// Copies <source>/demo/v1 to <work>/src-<name>, replaces Lua/Main.lua with `mainLua`, builds it
// into <work>/<name>. False with `error` set on any failure.
bool BuildDemoVariant(const std::filesystem::path& work, const std::string& name, const std::string& mainLua,
                      BuiltContent& out, std::string& error);

// Entry module that prints the marker line in Awake and exits the game at once.
extern const char* const AWAKE_AND_EXIT_MAIN;
extern const char* const AWAKE_MARKER;
// The demo's entry module without its timed exit: it enters the game after half a second of game
// time and then idles for ever (LuaUpdate only adds up the time).
extern const char* const IDLE_MAIN;

}  // namespace bootbench
