/*
 * Runs the three area binders in a fixed order and registers that sequence under one name.
 */
#include "platform/fx/bind/fx_bindings.h"

#include "platform/fx/bind/fx_bindings_parts.h"
#include "platform/lua/binding.h"

namespace fx {

void BindFx(lua::Binder& b) {
    BindParticles(b);
    BindPhysics(b);
    BindMedia(b);
}

void RegisterFxBindings() { lua::Bindings::Register("fx", BindFx); }

}  // namespace fx
