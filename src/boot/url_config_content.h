// The server address table: nine channel keys, each with its base URLs in failover order.
//
//   "BL-UDP" client API UDP gateway   "BL" client API (HTTPS)   "S3" content delivery network
//   "SO" sign-in                      "DA" BI data collector    "AC" payment API
//   "OP" control service              "HT" hot-update content   "RS" second client API channel
//
// A base URL is scheme and host (and port) only, no trailing slash. Main thread.
#pragma once

#include <array>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Thrown for a key outside the nine: "Key '<key>' not found in URL configuration."
class UrlConfigKeyNotFound : public std::out_of_range {
public:
    explicit UrlConfigKeyNotFound(std::string_view key);
};

class UrlConfigContent {
public:
    static constexpr std::array<const char*, 9> keys = {"BL-UDP", "BL", "S3", "SO", "DA", "AC", "OP", "HT", "RS"};
    static bool IsKey(std::string_view key);

    // Every key maps to an empty array.
    UrlConfigContent();

    // The array of a key; throws UrlConfigKeyNotFound for any other key.
    const std::vector<std::string>& operator[](std::string_view key) const;
    // Replaces the array of a key; throws UrlConfigKeyNotFound for any other key.
    void Set(std::string_view key, std::vector<std::string> urls);
    // Non-throwing lookup: null for a key outside the nine.
    const std::vector<std::string>* Find(std::string_view key) const;

    // The keys whose arrays are not empty, in key order.
    std::vector<std::string> GetKeys() const;
    // True when every key has a non-empty array.
    bool IsAllSet() const;

    const std::map<std::string, std::vector<std::string>, std::less<>>& config() const { return m_config; }
    friend bool operator==(const UrlConfigContent& a, const UrlConfigContent& b) { return a.m_config == b.m_config; }

private:
    std::map<std::string, std::vector<std::string>, std::less<>> m_config;
};
