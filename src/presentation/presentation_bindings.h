// The presentation helpers as scripts see them. RegisterPresentationBindings() adds the binder
// "presentation" to every Lua environment made afterwards (after the effects bindings, whose
// hit records it returns): RaycastWithHit (Raycast, RaycastWithLengthAndLayerMask, Raycast2D,
// Raycast2DWithLengthAndLayerMask). Main thread only.
#pragma once

namespace lua {
class Binder;
}

void RegisterPresentationBindings();
void BindPresentation(lua::Binder& binder);
