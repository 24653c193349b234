// Request headers as the request classes keep them: names in the order in which they were first
// set, each with a value that may be null. Names are compared exactly (case-sensitively), so two
// names that differ only in case are two entries, as the signature rules expect.
//
// A null value means "no header of this name": it is neither sent nor signed. An empty value is a
// header with an empty value (sent as "name;"). Main thread, like the requests that own it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace NetLib {

struct HeaderEntry {
    std::string name;
    std::string value;     // meaningful only when hasValue
    bool hasValue = false;  // false: the value is null
};

class HeaderMap {
public:
    // Sets the value; a new name goes to the end, a known name keeps its place.
    void Set(std::string_view name, std::optional<std::string_view> value);
    // The value, or "" when the name is absent or its value is null.
    std::string Get(std::string_view name) const;
    // The entry of exactly this name, or null.
    const HeaderEntry* Find(std::string_view name) const;
    bool Contains(std::string_view name) const { return Find(name) != nullptr; }

    // Keeps the entries' storage, so a pooled request reuses it.
    void Clear() { m_count = 0; }
    bool Empty() const { return m_count == 0; }
    std::size_t Size() const { return m_count; }

    const HeaderEntry* begin() const { return m_entries.data(); }
    const HeaderEntry* end() const { return m_entries.data() + m_count; }

private:
    std::vector<HeaderEntry> m_entries;  // [0, m_count) are live; the rest are kept for reuse
    std::size_t m_count = 0;
};

// The header line handed to the library for one entry, written into `line`: "name:value", or
// "name;" for an empty value. Returns false (and leaves `line` empty) for a null value: nothing is
// sent for it.
bool FormatHeaderLine(const HeaderEntry& entry, std::string& line);

}  // namespace NetLib
