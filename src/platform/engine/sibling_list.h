// An ordered list of scene members (a node's children, a scene's roots) whose items know their
// slot, so that taking one out costs O(1) instead of a scan and a shift of the rest.
//
// A removed item leaves a hole; holes are squeezed out (one pass, slots renumbered) once they are
// half the list, and before anyone reads the list by position. Removing from the end leaves no
// hole. Destroying every child of a 100 k-child node one by one is therefore linear.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace engine {

// `Slot(item)` is the item's slot field (read and written only by the list that holds it).
template <class T, std::size_t& (*Slot)(T*)>
class SiblingList {
public:
    std::size_t size() const { return m_items.size() - m_holes; }
    bool empty() const { return size() == 0; }

    // The items in order, without holes.
    const std::vector<T*>& items() const {
        Squeeze();
        return m_items;
    }
    T* at(std::size_t index) const { return items()[index]; }
    // The item's position; `size()` when it is not in this list.
    std::size_t IndexOf(T* item) const {
        if (!Holds(item)) return size();
        Squeeze();
        return Slot(item);
    }
    bool Holds(T* item) const {
        const std::size_t slot = Slot(item);
        return slot < m_items.size() && m_items[slot] == item;
    }

    void PushBack(T* item) {
        Slot(item) = m_items.size();
        m_items.push_back(item);
    }
    void Remove(T* item) {
        if (!Holds(item)) return;
        m_items[Slot(item)] = nullptr;
        ++m_holes;
        while (!m_items.empty() && m_items.back() == nullptr) {
            m_items.pop_back();
            --m_holes;
        }
        if (m_holes * 2 > m_items.size()) Squeeze();
    }
    // Moves an item of this list to `index` (clamped), the others keeping their order.
    void MoveTo(T* item, std::size_t index) {
        if (!Holds(item)) return;
        Squeeze();
        const std::size_t from = Slot(item);
        index = std::min(index, m_items.size() - 1);
        if (from < index) std::rotate(m_items.begin() + from, m_items.begin() + from + 1, m_items.begin() + index + 1);
        else std::rotate(m_items.begin() + index, m_items.begin() + from, m_items.begin() + from + 1);
        Renumber(std::min(from, index), std::max(from, index) + 1);
    }

private:
    void Squeeze() const {
        if (m_holes == 0) return;
        std::erase(m_items, nullptr);
        m_holes = 0;
        Renumber(0, m_items.size());
    }
    void Renumber(std::size_t begin, std::size_t end) const {
        for (std::size_t i = begin; i < end; ++i) Slot(m_items[i]) = i;
    }

    // Mutable: squeezing holes out on a read changes no visible state.
    mutable std::vector<T*> m_items;
    mutable std::size_t m_holes = 0;
};

}  // namespace engine
