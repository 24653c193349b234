// The script-facing operations of the boot (ApplicationManager: restarts, exit, loading screen
// (GetEaseSlider, GetDebugInfo), identity (GetInstallUUID with the install time as a second
// result, FirstOpenTimeKey), hotfixRestartCount, bHotfixError), the loading screen's LoadingSlider
// and DebugInfo, the project configuration (ProjectConfig: build constants and stamps,
// CLIENT_CODE_VERSION, REMOTE_HOTFIX_FOLDER, BUILD_NUMBER, BUILD_TIME, COMMIT_SHA and
// CHANGE_USER_LAST_HOTFIX_FOLDER read and write, GenerateClientHeader) and the BI logger (sending,
// its sending state, serverTimeDelta and userId, Init, RecoverCacheLogs), which the scripts use from
// the first frame on. Registered with every Lua environment through RegisterScriptBindings.
#pragma once

namespace startup {
void RegisterStartupBindings();
}
