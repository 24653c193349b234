// A two-level map: from a first key to maps from a second key to values. It is itself such a map
// (every map operation applies); indexing by a first key creates and stores an empty inner map
// when the key is absent. Not thread-safe (like the map it is).
#pragma once

#include <unordered_map>

template <class T1, class T2, class T3>
class MultiKeyDictionary : public std::unordered_map<T1, std::unordered_map<T2, T3>> {
public:
    using Inner = std::unordered_map<T2, T3>;
    using Outer = std::unordered_map<T1, Inner>;
    using Outer::Outer;

    // The inner map of key1 (created empty when absent).
    using Outer::operator[];

    bool ContainsKey(const T1& key1) const { return this->find(key1) != this->end(); }
    // True when the outer map has key1 and its inner map has key2. Never creates an inner map.
    bool ContainsKey(const T1& key1, const T2& key2) const {
        const auto it = this->find(key1);
        return it != this->end() && it->second.find(key2) != it->second.end();
    }
};
