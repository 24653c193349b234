/*
 * Keeps the entries in a list for their order and finds them through a hash index whose keys are
 * views of the list's own strings. Adding and removing must touch both, in an order that keeps
 * each index key on a live string.
 */
#include "storage/ordered_string_map.h"

// Copying the index would leave views and iterators into the other map's nodes, so it is rebuilt
// through Set.
OrderedStringMap::OrderedStringMap(const OrderedStringMap& other) {
    for (const Entry& e : other.m_entries) Set(e.first, e.second);
}

OrderedStringMap& OrderedStringMap::operator=(const OrderedStringMap& other) {
    // Without this test a self-assignment would clear its own source.
    if (this != &other) {
        Clear();
        for (const Entry& e : other.m_entries) Set(e.first, e.second);
    }
    return *this;
}

const std::string* OrderedStringMap::Find(std::string_view key) const {
    auto it = m_index.find(key);
    return it == m_index.end() ? nullptr : &it->second->second;
}

void OrderedStringMap::Set(std::string_view key, std::string_view value) {
    auto it = m_index.find(key);
    if (it != m_index.end()) {
        it->second->second.assign(value);
        return;
    }
    m_entries.emplace_back(std::string(key), std::string(value));
    auto node = std::prev(m_entries.end());
    // The index key must view the node's string, since the parameter's text may be gone after the
    // call.
    m_index.emplace(std::string_view(node->first), node);
}

void OrderedStringMap::Put(std::string&& key, std::string&& value) {
    auto it = m_index.find(std::string_view(key));
    if (it != m_index.end()) {
        it->second->second = std::move(value);
        return;
    }
    m_entries.emplace_back(std::move(key), std::move(value));
    auto node = std::prev(m_entries.end());
    m_index.emplace(std::string_view(node->first), node);
}

bool OrderedStringMap::Remove(std::string_view key) {
    auto it = m_index.find(key);
    if (it == m_index.end()) return false;
    auto node = it->second;
    // The index entry goes first, because its key views text that the node's erasure frees.
    m_index.erase(it);
    m_entries.erase(node);
    return true;
}

void OrderedStringMap::Clear() {
    m_index.clear();
    m_entries.clear();
}
