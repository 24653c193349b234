// The effects bindings by area (each in its own file); fx_bindings.cpp runs them in order.
#pragma once

namespace lua {
class Binder;
}

namespace fx {

void BindParticles(lua::Binder& binder);
void BindPhysics(lua::Binder& binder);
void BindMedia(lua::Binder& binder);  // audio, culling, animator, skeletons, post-processing

}  // namespace fx
