/*
 * Keeps a fixed map from nine channel keys to URL lists. The constructor inserts every key and no
 * method here adds or removes one, so an absent entry means an unknown key, and GetKeys and
 * IsAllSet dereference find() without testing it.
 */
#include "boot/url_config_content.h"

#include <algorithm>

UrlConfigKeyNotFound::UrlConfigKeyNotFound(std::string_view key)
    : std::out_of_range("Key '" + std::string(key) + "' not found in URL configuration.") {}

bool UrlConfigContent::IsKey(std::string_view key) {
    // The string_view on the left makes == compare characters rather than pointers.
    return std::any_of(keys.begin(), keys.end(), [&](const char* k) { return key == k; });
}

UrlConfigContent::UrlConfigContent() {
    for (const char* key : keys) m_config.emplace(key, std::vector<std::string>());
}

const std::vector<std::string>& UrlConfigContent::operator[](std::string_view key) const {
    const std::vector<std::string>* urls = Find(key);
    if (!urls) throw UrlConfigKeyNotFound(key);
    return *urls;
}

void UrlConfigContent::Set(std::string_view key, std::vector<std::string> urls) {
    auto it = m_config.find(key);
    if (it == m_config.end()) throw UrlConfigKeyNotFound(key);
    it->second = std::move(urls);
}

const std::vector<std::string>* UrlConfigContent::Find(std::string_view key) const {
    auto it = m_config.find(key);
    return it == m_config.end() ? nullptr : &it->second;
}

std::vector<std::string> UrlConfigContent::GetKeys() const {
    std::vector<std::string> out;
    // Walks the array, not the map, whose sorted order would put "AC" first.
    for (const char* key : keys) {
        if (!m_config.find(key)->second.empty()) out.emplace_back(key);
    }
    return out;
}

bool UrlConfigContent::IsAllSet() const {
    return std::all_of(keys.begin(), keys.end(), [&](const char* k) { return !m_config.find(k)->second.empty(); });
}
