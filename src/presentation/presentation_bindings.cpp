#include "presentation/presentation_bindings.h"

#include "platform/lua/binding.h"
#include "presentation/raycast_with_hit.h"

void BindPresentation(lua::Binder& b) {
    b.Class<RaycastWithHit>("RaycastWithHit")
        .StaticFunction("Raycast", &RaycastWithHit::Raycast)
        .Params({"ray"})
        .StaticFunction("RaycastWithLengthAndLayerMask", &RaycastWithHit::RaycastWithLengthAndLayerMask)
        .Params({"ray", "maxDistance", "layerMask"})
        .StaticFunction("Raycast2D", &RaycastWithHit::Raycast2D)
        .Params({"origin", "direction"})
        .StaticFunction("Raycast2DWithLengthAndLayerMask", &RaycastWithHit::Raycast2DWithLengthAndLayerMask)
        .Params({"ray", "maxDistance", "layerMask"});
}

void RegisterPresentationBindings() { lua::Bindings::Register("presentation", BindPresentation); }
