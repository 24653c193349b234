// The script-facing operations of the boot (ApplicationManager) and of the BI logger that the
// scripts use from the first frame on. Registered with every Lua environment by BuildBootScene.
#pragma once

namespace startup {
void RegisterStartupBindings();
}
