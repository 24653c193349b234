// The script-facing surface: every binder of the framework, registered in one place, and the
// environment the scripts see, described (for harbel-client --list-bindings / --lua-annotations
// and the completeness test).
#pragma once

#include "platform/lua/binding_catalog.h"

namespace startup {

// Registers the binders of every subsystem with lua::Bindings (idempotent: each replaces itself).
void RegisterScriptBindings();

// Registers them, makes a Lua environment as the Lua host makes it (engine, registered and host
// bindings) and describes what it offers. Main thread; needs no boot scene.
lua::BindingCatalog DescribeScriptSurface();

}  // namespace startup
