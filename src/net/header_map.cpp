/*
 * Stores headers in a vector that is searched from the front, where only the first m_count entries
 * are live. Clear just lowers the count, and Set later overwrites the entries left beyond it.
 */
#include "net/header_map.h"

namespace NetLib {

namespace {

// Assigns in place, so a reused entry keeps its string capacity.
void Assign(HeaderEntry& entry, std::optional<std::string_view> value) {
    entry.hasValue = value.has_value();
    // A null entry also gets an empty value, so that OnReset, which compares both fields, finds
    // two null entries equal.
    if (value) entry.value.assign(*value);
    else entry.value.clear();
}

}  // namespace

const HeaderEntry* HeaderMap::Find(std::string_view name) const {
    for (std::size_t i = 0; i < m_count; ++i) {
        if (m_entries[i].name == name) return &m_entries[i];
    }
    return nullptr;
}

void HeaderMap::Set(std::string_view name, std::optional<std::string_view> value) {
    for (std::size_t i = 0; i < m_count; ++i) {
        if (m_entries[i].name == name) {
            Assign(m_entries[i], value);
            return;
        }
    }
    // Grows only when no spare entry is left. Growing can move the entries, so a pointer from Find
    // must not be kept across Set.
    if (m_count == m_entries.size()) m_entries.emplace_back();
    HeaderEntry& entry = m_entries[m_count++];
    entry.name.assign(name);
    Assign(entry, value);
}

std::string HeaderMap::Get(std::string_view name) const {
    const HeaderEntry* entry = Find(name);
    return entry && entry->hasValue ? entry->value : std::string();
}

bool FormatHeaderLine(const HeaderEntry& entry, std::string& line) {
    line.clear();
    if (!entry.hasValue) return false;
    line.append(entry.name);
    if (entry.value.empty()) {
        line.push_back(';');
    } else {
        line.push_back(':');
        line.append(entry.value);
    }
    return true;
}

}  // namespace NetLib
