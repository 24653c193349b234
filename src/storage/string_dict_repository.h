// The in-memory content of one persistent dictionary.
#pragma once

#include <string>
#include <string_view>

#include "storage/ordered_string_map.h"

// Wraps one ordered string map and forwards to it. Map() hands out the map itself, so loading code
// can fill it directly without going through Set or Remove.
class StringDictRepository {
public:
    bool HasKey(std::string_view key) const { return m_dataDict.Contains(key); }
    // The empty string when absent.
    std::string Get(std::string_view key) const;
    void Set(std::string_view key, std::string_view value) { m_dataDict.Set(key, value); }
    bool Remove(std::string_view key) { return m_dataDict.Remove(key); }
    void Clear() { m_dataDict.Clear(); }
    bool IsEmpty() const { return m_dataDict.Empty(); }
    std::size_t Count() const { return m_dataDict.Size(); }

    // The reference points into this object and must not outlive it.
    OrderedStringMap& Map() { return m_dataDict; }
    const OrderedStringMap& Map() const { return m_dataDict; }

private:
    OrderedStringMap m_dataDict;
};
