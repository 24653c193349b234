/*
 * Keeps the list of enabled raycasters: each adds itself when enabled and removes itself when
 * disabled or, at the latest, when destroyed.
 */
#include "platform/ui/base_raycaster.h"

#include "platform/ui/enabled_list.h"

namespace ui {

using Registered = EnabledList<BaseRaycaster>;

BaseRaycaster::~BaseRaycaster() { Registered::Remove(this); }

const std::vector<BaseRaycaster*>& BaseRaycaster::GetRaycasters() { return Registered::Items(); }

void BaseRaycaster::OnEnable() { Registered::Add(this); }

void BaseRaycaster::OnDisable() { Registered::Remove(this); }

}  // namespace ui
