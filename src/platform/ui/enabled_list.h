// The enabled components of one kind, in the order they were enabled (raycasters, event systems,
// selectables register themselves while enabled). Main thread.
#pragma once

#include <algorithm>
#include <vector>

namespace ui {

template <class T>
class EnabledList {
public:
    static std::vector<T*>& Items() {
        static std::vector<T*> items;
        return items;
    }
    static void Add(T* item) {
        auto& items = Items();
        if (std::find(items.begin(), items.end(), item) == items.end()) items.push_back(item);
    }
    static void Remove(T* item) {
        auto& items = Items();
        items.erase(std::remove(items.begin(), items.end(), item), items.end());
    }
};

}  // namespace ui
