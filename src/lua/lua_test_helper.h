// Test-only queries for the scripts: all server configurations of a test environment, an MD5
// text, and the device's model and name.
//
// GetAllServerConfigJson GETs "<scheme>://<server>.<region>.<test domain>/server/get_all_config"
// (plus "?schema=<schema>" when given). The service answers Base64 text of gzip-compressed UTF-8
// JSON; the callback gets that JSON, or "" when the request or the decoding fails (logged with the
// tag "[LuaTestHelper]"). The answer may not exceed MAX_CONFIG_BODY_BYTES, nor inflate past
// MAX_CONFIG_JSON_BYTES. A release build makes no request and never calls back.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

class LuaTestHelper {
public:
    static constexpr std::size_t MAX_CONFIG_BODY_BYTES = 16u << 20;
    static constexpr std::size_t MAX_CONFIG_JSON_BYTES = 32u << 20;

    using ConfigCallback = std::function<void(const std::string& json)>;
    static void GetAllServerConfigJson(const std::string& selectedServer, const std::string& schema,
                                       const std::string& region, ConfigCallback callback);
    // The address GetAllServerConfigJson asks, or "" when the server or region is not a plain host
    // name label (letters, digits, '-', '_').
    static std::string ServerConfigUrl(const std::string& selectedServer, const std::string& schema, const std::string& region);

    static std::string GetMD5(const std::string& input);
    static std::string GetDeviceModel();
    static std::string GetDeviceName();

    // Test-only: the configuration service's domain instead of the build setting (nullopt restores).
    static void SetConfigDomainForTests(std::optional<std::string> domain);
};
