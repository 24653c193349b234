// How a client run ended, as the exit status and the lines a developer reads in the terminal:
// the first error of the run, where the boot stopped, Lua exceptions, and what stopped the loop.
// Main thread only (the log listener is called there).
#pragma once

#include <cstdint>
#include <string>

class ApplicationManager;
class PreInitView;

// The exit statuses (documented in --help).
enum ClientExit : int {
    kExitOk = 0,            // the scripts called Exit and no Lua exception was logged
    kExitUsage = 2,         // bad command line or unusable folders
    kExitBootStopped = 3,   // the boot (or the last restart) stopped before the scripts started
    kExitLuaErrors = 4,     // the scripts ran, with Lua exceptions
    kExitFrameLimit = 5,    // --frames reached before Exit
    kExitTimeout = 6,       // --timeout reached before Exit
    kExitSignal = 128,      // + the signal number: SIGINT or SIGTERM ran the orderly quit
};

class RunOutcome {
public:
    RunOutcome();
    ~RunOutcome();
    RunOutcome(const RunOutcome&) = delete;
    RunOutcome& operator=(const RunOutcome&) = delete;

    // Every frame: notes the scripts running, and prints "boot stopped at <step>: <first error>"
    // once when a start of the scripts (the boot's or a restart's) stops: a stopped start step or
    // a failed hot update, with the error window open. `app` and `view` may be null (the built-in
    // scene).
    void Watch(const ApplicationManager* app, const PreInitView* view, bool scriptsRunning);
    // At the end of the loop with no stop found yet, the boot's state names where it waits.
    void FinishWatch(const ApplicationManager* app);

    bool scriptsRan() const { return m_scriptsRan; }
    bool bootStopped() const { return !m_stoppedAt.empty(); }  // stopped, and the scripts not started since
    int luaExceptions() const { return m_luaExceptions; }
    const std::string& firstError() const { return m_firstError; }

    // The exit status for a loop that ended: `exited` (the scripts called Exit), `signal` (0 or
    // the signal that asked for the quit), `timedOut`, else the frame limit.
    int Status(bool contentRun, bool exited, int signal, bool timedOut) const;

private:
    void Stopped(const std::string& step);
    int m_listener = 0;
    bool m_scriptsRan = false;
    int m_luaExceptions = 0;
    std::string m_firstError;
    std::string m_stoppedAt;
};
