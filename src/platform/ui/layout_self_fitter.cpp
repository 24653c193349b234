/*
 * Queues a layout rebuild for the fitter's own rectangle, unless the component is no longer alive.
 */
#include "platform/ui/layout_self_fitter.h"

#include "platform/engine/scene_object.h"
#include "platform/ui/layout_rebuilder.h"

namespace ui {

void LayoutSelfFitter::SetDirty() {
    if (!IsAlive()) return;
    LayoutRebuilder::MarkLayoutForRebuild(sceneObject().rectNode());
}

}  // namespace ui
