// Builds the server address tables: production ("online"), and a test or staging table for the
// environment the preference key "SelectedServer" names. Host names are build settings
// (util/build_settings.h).
//
// Test environments are named project-"test"-number ("tamo-test-01"): the UDP port is the number
// plus 3600. Names containing "staging" use the production HTTPS tables and a staging UDP port.
// A stored name that is not a usable environment (no valid port, or characters other than letters,
// digits, '-' and '_', which would end up inside a host name) is logged and treated as absent.
//
// Run-time override (tests, the demo, a developer's machine): the client calls SetLoopbackOverride
// for its "--loopback-servers HTTP_PORT[:UDP_PORT]" option, or LoadOverrideFile for its
// "--url-config FILE" option. While an override is installed, UrlConfigOnline() and
// InitTestOffline() both answer it, so every channel points at loopback. Only loopback hosts
// (127.0.0.0/8, "localhost", "[::1]") are accepted, so an override can never send a player's
// traffic elsewhere. Override file (JSON, every member optional, later ones win):
//   {"http": "http://127.0.0.1:8080",          every HTTP channel (BL S3 SO DA AC OP HT RS)
//    "udp": "udp://127.0.0.1:7755",            the "BL-UDP" channel
//    "S3": ["http://127.0.0.1:8081", ...]}     any of the nine keys: that channel's list
// The resulting table must set all nine channels.
//
// Main thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "boot/url_config_content.h"

class UrlConfigInitializer {
public:
    static constexpr const char* SelectedServer = "SelectedServer";
    static constexpr const char* DEFAULT_TEST_ENV = "tamo-test-01";

    // The production table, built once (or the override while one is installed).
    static const UrlConfigContent& UrlConfigOnline();
    // A new table for GetTestEnv() (or a copy of the override while one is installed).
    static UrlConfigContent InitTestOffline();
    // The stored "SelectedServer" when it is a usable environment, else FORCE_TEST_SERVER when not
    // "None", else "tamo-test-01".
    static std::string GetTestEnv();

    // The tables themselves, without the override.
    static UrlConfigContent BuildProduction();
    static UrlConfigContent BuildForEnvironment(std::string_view env);

    // The test UDP port of a name (third '-'-separated field + 3600), none when it gives no port in
    // 1..65535. The staging port of a name ("7755" for unknown ones).
    static std::optional<int> TestPort(std::string_view env);
    static std::string StagingPort(std::string_view env);
    static bool IsStaging(std::string_view env);
    // Letters, digits, '-' and '_' only, and either staging or with a test port.
    static bool IsUsableEnvironment(std::string_view env);

    // --- run-time override ---
    // False (logged, nothing changed) when a URL is not a loopback URL of the right scheme or a
    // channel is left empty.
    static bool SetOverride(const UrlConfigContent& table);
    // Every HTTP channel at httpScheme://127.0.0.1:httpPort, "BL-UDP" at udp://127.0.0.1:udpPort.
    static bool SetLoopbackOverride(int httpPort, int udpPort, std::string_view httpScheme = "http");
    // Reads an override file (see above). False (logged, nothing changed) when unreadable or invalid.
    static bool LoadOverrideFile(const std::filesystem::path& path);
    static void ClearOverride();
    static bool HasOverride();

    // Whether `url` is a loopback base URL with one of the schemes allowed for `key`.
    static bool IsLoopbackUrl(std::string_view key, std::string_view url);
};
