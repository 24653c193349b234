#include "platform/ui/base_raycaster.h"

#include <algorithm>

namespace ui {

namespace {

std::vector<BaseRaycaster*>& Registered() {
    static std::vector<BaseRaycaster*> raycasters;
    return raycasters;
}

void Unregister(BaseRaycaster* raycaster) {
    auto& list = Registered();
    list.erase(std::remove(list.begin(), list.end(), raycaster), list.end());
}

}  // namespace

BaseRaycaster::~BaseRaycaster() { Unregister(this); }

const std::vector<BaseRaycaster*>& BaseRaycaster::GetRaycasters() { return Registered(); }

void BaseRaycaster::OnEnable() {
    auto& list = Registered();
    if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
}

void BaseRaycaster::OnDisable() { Unregister(this); }

}  // namespace ui
