// The script-facing operations of the boot (ApplicationManager: restarts, exit, loading screen,
// identity, hotfixRestartCount, bHotfixError), the project configuration (ProjectConfig: build
// constants, CLIENT_CODE_VERSION and REMOTE_HOTFIX_FOLDER read and write, GenerateClientHeader) and
// the BI logger (sending, and its sending state), which the scripts use from the first frame on. Registered with every Lua
// environment by BuildBootScene.
#pragma once

namespace startup {
void RegisterStartupBindings();
}
