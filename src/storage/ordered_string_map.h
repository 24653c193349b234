// A string-to-string map that iterates in insertion order, as the dictionaries' files list their
// entries. Overwriting a key keeps its place; removing and re-adding it moves it to the end.
// Keys are unique, case-sensitive and compared byte for byte. Main thread only.
#pragma once

#include <cstddef>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

class OrderedStringMap {
public:
    using Entry = std::pair<std::string, std::string>;
    using const_iterator = std::list<Entry>::const_iterator;

    OrderedStringMap() = default;
    OrderedStringMap(const OrderedStringMap& other);
    OrderedStringMap& operator=(const OrderedStringMap& other);
    OrderedStringMap(OrderedStringMap&&) noexcept = default;
    OrderedStringMap& operator=(OrderedStringMap&&) noexcept = default;

    bool Contains(std::string_view key) const { return m_index.find(key) != m_index.end(); }
    // Null when absent.
    const std::string* Find(std::string_view key) const;
    void Set(std::string_view key, std::string_view value);
    // Set for strings the caller gives up.
    void Put(std::string&& key, std::string&& value);
    bool Remove(std::string_view key);  // true when a key was removed
    void Clear();
    std::size_t Size() const { return m_entries.size(); }
    bool Empty() const { return m_entries.empty(); }

    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }

    friend bool operator==(const OrderedStringMap& a, const OrderedStringMap& b) { return a.m_entries == b.m_entries; }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    // Index keys view the strings inside the list nodes, which never move.
    std::list<Entry> m_entries;
    std::unordered_map<std::string_view, std::list<Entry>::iterator, Hash, std::equal_to<>> m_index;
};
