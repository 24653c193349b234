#include "boot/url_config_initializer.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <cctype>
#include <memory>

#include "boot/project_config.h"
#include "util/build_settings.h"
#include "platform/engine/atomic_file.h"
#include "platform/engine/log.h"
#include "platform/engine/preference_store.h"
#include "platform/engine/json_parse.h"

namespace {

using engine::Log;

constexpr const char* PROD_UDP_PORT = "7755";
constexpr int TEST_PORT_BASE = 3600;

std::vector<std::string> Https(std::initializer_list<const char*> hosts) {
    std::vector<std::string> out;
    for (const char* h : hosts) out.push_back(std::string("https://") + h);
    return out;
}

std::vector<std::string> Https(const buildsettings::HostList& h) { return Https({h[0], h[1], h[2]}); }

// A null pointer means no override. The slot is returned by reference so that SetOverride and
// ClearOverride can replace what it holds.
std::unique_ptr<UrlConfigContent>& OverrideSlot() {
    static std::unique_ptr<UrlConfigContent> slot;
    return slot;
}

// Refuses empty text, signs and blanks, so a std::stoi after it finds a number. The callers also
// limit the length, which keeps std::stoi from overflowing.
bool AllDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

bool IsLoopbackHost(std::string_view host) {
    if (host == "localhost" || host == "[::1]") return true;
    // 127.0.0.0/8 in dotted decimal.
    if (host.substr(0, 4) != "127.") return false;
    int parts = 0;
    std::size_t start = 0;
    // The last part has no dot after it, so end becomes host.size() and start moves one past it,
    // ending the loop. A trailing dot, as in "127.0.0.1.", leaves an empty fifth part, which
    // AllDigits refuses.
    while (start <= host.size()) {
        std::size_t end = host.find('.', start);
        if (end == std::string_view::npos) end = host.size();
        const std::string_view part = host.substr(start, end - start);
        if (!AllDigits(part) || part.size() > 3 || std::stoi(std::string(part)) > 255) return false;
        ++parts;
        start = end + 1;
    }
    // Short forms such as "127.1" have too few parts and are refused.
    return parts == 4;
}

// Built on first use and kept for the run. It does not look at the override, so
// BuildForEnvironment copies production lists even while one is installed.
const UrlConfigContent& ProductionTable() {
    static const UrlConfigContent production = UrlConfigInitializer::BuildProduction();
    return production;
}

}  // namespace

// --- tables ------------------------------------------------------------------------------------

UrlConfigContent UrlConfigInitializer::BuildProduction() {
    UrlConfigContent table;
    table.Set("BL-UDP", {std::string("udp://") + buildsettings::UrlProdUdpHost() + ":" + PROD_UDP_PORT});
    table.Set("BL", Https(buildsettings::UrlProdHosts("BL")));
    table.Set("S3", Https(buildsettings::UrlProdHosts("S3")));
    table.Set("SO", Https(buildsettings::UrlProdHosts("SO")));
    table.Set("DA", Https(buildsettings::UrlProdHosts("DA")));
    table.Set("AC", Https(buildsettings::UrlProdHosts("AC")));
    table.Set("OP", Https(buildsettings::UrlProdHosts("OP")));
    table.Set("HT", table["S3"]);
    table.Set("RS", table["BL"]);
    return table;
}

UrlConfigContent UrlConfigInitializer::BuildForEnvironment(std::string_view env) {
    const UrlConfigContent& prod = ProductionTable();
    UrlConfigContent table;
    if (IsStaging(env)) {
        table.Set("BL-UDP", {std::string("udp://") + buildsettings::UrlStagingUdpHost() + ":" + StagingPort(env)});
        for (const char* key : {"BL", "S3", "SO", "DA", "AC", "OP", "RS", "HT"}) table.Set(key, prod[key]);
        return table;
    }
    const std::optional<int> port = TestPort(env);
    const std::string host = std::string(env) + buildsettings::UrlTestDomainSuffix();
    // A name without a port never gets here from GetTestEnv(); a direct caller gets an empty
    // UDP channel, which the network manager refuses (IsAllSet).
    table.Set("BL-UDP", port ? std::vector<std::string>{"udp://" + host + ":" + std::to_string(*port)}
                             : std::vector<std::string>{});
    table.Set("BL", {"https://" + host});
    table.Set("S3", Https({buildsettings::UrlTestHotfixHost()}));
    table.Set("SO", Https({buildsettings::UrlTestSigninHost()}));
    table.Set("DA", Https({buildsettings::UrlTestDataHost()}));
    table.Set("AC", prod["AC"]);
    table.Set("OP", Https({buildsettings::UrlTestControlHost()}));
    table.Set("RS", table["BL"]);
    table.Set("HT", table["S3"]);
    return table;
}

// A reference to the override holds only until the next successful SetOverride or ClearOverride,
// which destroys that table. The production reference lasts for the run.
const UrlConfigContent& UrlConfigInitializer::UrlConfigOnline() {
    if (const auto& o = OverrideSlot()) return *o;
    return ProductionTable();
}

UrlConfigContent UrlConfigInitializer::InitTestOffline() {
    if (const auto& o = OverrideSlot()) return *o;
    return BuildForEnvironment(GetTestEnv());
}

// --- environment names -------------------------------------------------------------------------

bool UrlConfigInitializer::IsStaging(std::string_view env) { return env.find("staging") != std::string_view::npos; }

// Compares whole names, where IsStaging looks for a substring. "staging_plus_4" therefore counts
// as staging and falls through to "7755".
std::string UrlConfigInitializer::StagingPort(std::string_view env) {
    if (env == "OS_staging") return "7756";
    if (env == "staging_plus_1") return "7757";
    if (env == "staging_plus_2") return "7758";
    if (env == "staging_plus_3") return "7759";
    return "7755";
}

std::optional<int> UrlConfigInitializer::TestPort(std::string_view env) {
    std::size_t start = 0;
    // Skips two dashes to reach the third field. In "tamo-test-01" they stand at 4 and 9, so start
    // is 10, the field is "01" and the port is 1 + 3600 = 3601. Later fields are ignored.
    for (int field = 0; field < 2; ++field) {
        const std::size_t dash = env.find('-', start);
        if (dash == std::string_view::npos) return std::nullopt;
        start = dash + 1;
    }
    const std::size_t end = env.find('-', start);
    const std::string_view third = env.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // Five digits always fit an int. The sum still needs its own check: "61935" gives 65535, the
    // highest port, and "61936" is refused.
    if (!AllDigits(third) || third.size() > 5) return std::nullopt;
    const int port = std::stoi(std::string(third)) + TEST_PORT_BASE;
    if (port > 65535) return std::nullopt;
    return port;
}

bool UrlConfigInitializer::IsUsableEnvironment(std::string_view env) {
    if (env.empty()) return false;
    for (char c : env) {
        // std::isalnum is undefined for negative values, which a plain char above 127 can have,
        // hence the cast.
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
    }
    return IsStaging(env) || TestPort(env).has_value();
}

std::string UrlConfigInitializer::GetTestEnv() {
    // The fallback is settled before the preference is read: the forced name if usable, else the
    // default. A usable stored name still wins over the forced one. Each candidate passes
    // IsUsableEnvironment, and the default has a valid test port, so the result always gives a UDP
    // address.
    std::string fallback = DEFAULT_TEST_ENV;
    if (std::string_view(ProjectConfig::FORCE_TEST_SERVER) != "None") {
        if (IsUsableEnvironment(ProjectConfig::FORCE_TEST_SERVER)) {
            fallback = ProjectConfig::FORCE_TEST_SERVER;
        } else {
            Log::Error(std::string("[UrlConfig] FORCE_TEST_SERVER \"") + ProjectConfig::FORCE_TEST_SERVER +
                       "\" is not a usable test environment, using " + DEFAULT_TEST_ENV);
        }
    }
    engine::PreferenceStore& prefs = engine::PreferenceStore::Shared();
    if (!prefs.HasKey(SelectedServer)) return fallback;
    const std::string stored = prefs.GetString(SelectedServer, "");
    if (IsUsableEnvironment(stored)) return stored;
    Log::Error("[UrlConfig] stored server environment \"" + stored + "\" gives no valid address, using " + fallback);
    return fallback;
}

// --- override ----------------------------------------------------------------------------------

bool UrlConfigInitializer::IsLoopbackUrl(std::string_view key, std::string_view url) {
    const bool udp = key == "BL-UDP";
    std::string_view rest;
    if (udp) {
        if (url.substr(0, 6) != "udp://") return false;
        rest = url.substr(6);
    } else if (url.substr(0, 7) == "http://") {
        rest = url.substr(7);
    } else if (url.substr(0, 8) == "https://") {
        rest = url.substr(8);
    } else {
        return false;
    }
    const std::size_t slash = rest.find('/');
    const std::string_view authority = rest.substr(0, slash);
    const std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    // Host, then an optional port. "[::1]" keeps its colons inside the brackets.
    std::string_view host = authority;
    std::string_view port;
    const std::size_t colon = authority.rfind(':');
    // A ']' after the last colon means that colon belongs to the address. "[::1]" is thus all
    // host, while "[::1]:8080" splits after the bracket.
    if (colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
        // The length is tested before std::stoi runs. A colon with nothing after it fails
        // AllDigits, and port 0 is refused.
        if (!AllDigits(port) || port.size() > 5 || std::stoi(std::string(port)) < 1 ||
            std::stoi(std::string(port)) > 65535) {
            return false;
        }
    }
    // HTTP URLs may leave the port to the scheme's default; udp has none, so it must be written
    // out.
    if (udp && port.empty()) return false;
    // Anything else left in the authority ends up in host and fails here, such as the user part of
    // "me@localhost".
    if (!IsLoopbackHost(host)) return false;
    if (!path.empty()) {
        if (udp || path.back() == '/') return false;
        for (char c : path) {
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '/' && c != '-' && c != '_' && c != '.' &&
                c != '~') {
                return false;
            }
        }
        if (path.find("..") != std::string_view::npos) return false;
    }
    return true;
}

bool UrlConfigInitializer::SetOverride(const UrlConfigContent& table) {
    for (const char* key : UrlConfigContent::keys) {
        const auto& urls = table[key];
        if (urls.empty()) {
            Log::Error(std::string("[UrlConfig] override rejected: channel ") + key + " is empty");
            return false;
        }
        for (const std::string& url : urls) {
            if (!IsLoopbackUrl(key, url)) {
                Log::Error(std::string("[UrlConfig] override rejected: ") + key + " URL \"" + url +
                           "\" is not a loopback base URL");
                return false;
            }
        }
    }
    // The new copy is complete before the assignment destroys the old override, so passing the
    // table that UrlConfigOnline() returned works too.
    OverrideSlot() = std::make_unique<UrlConfigContent>(table);
    Log::Info("[UrlConfig] every channel points at loopback (override installed)");
    return true;
}

bool UrlConfigInitializer::SetLoopbackOverride(int httpPort, int udpPort, std::string_view httpScheme) {
    if (httpScheme != "http" && httpScheme != "https") {
        Log::Error("[UrlConfig] override rejected: scheme " + std::string(httpScheme));
        return false;
    }
    UrlConfigContent table;
    // The ports are not checked here. SetOverride refuses bad ones through IsLoopbackUrl: 70000 is
    // out of range, and the minus of -1 is not a digit.
    const std::string http = std::string(httpScheme) + "://127.0.0.1:" + std::to_string(httpPort);
    // This loop also writes the HTTP URL to "BL-UDP". The next line must follow it, or SetOverride
    // would refuse the table for the wrong scheme.
    for (const char* key : UrlConfigContent::keys) table.Set(key, {http});
    table.Set("BL-UDP", {"udp://127.0.0.1:" + std::to_string(udpPort)});
    return SetOverride(table);
}

bool UrlConfigInitializer::LoadOverrideFile(const std::filesystem::path& path) {
    std::string text;
    std::string error;
    if (engine::ReadWholeFile(path, text, &error) != engine::ReadFileResult::Ok) {
        Log::Error("[UrlConfig] cannot read override file " + path.string() + (error.empty() ? "" : ": " + error));
        return false;
    }
    rapidjson::Document doc;
    std::string parseError;
    const bool parsed = engine::ParseJson(doc, text, &parseError);
    auto reject = [&](const std::string& why) {
        Log::Error("[UrlConfig] override file " + path.string() + " rejected: " + why);
        return false;
    };
    if (!parsed) return reject(parseError);
    if (!doc.IsObject()) return reject("not a JSON object");
    UrlConfigContent table;
    for (const auto& m : doc.GetObject()) {
        const std::string name(m.name.GetString(), m.name.GetStringLength());
        if (name == "http" || name == "udp") {
            if (!m.value.IsString()) return reject("\"" + name + "\" is not a string");
            const std::string url(m.value.GetString(), m.value.GetStringLength());
            if (name == "udp") {
                table.Set("BL-UDP", {url});
            } else {
                for (const char* key : UrlConfigContent::keys) {
                    if (std::string_view(key) != "BL-UDP") table.Set(key, {url});
                }
            }
        } else if (UrlConfigContent::IsKey(name)) {
            if (!m.value.IsArray()) return reject("\"" + name + "\" is not an array of strings");
            std::vector<std::string> urls;
            for (const auto& v : m.value.GetArray()) {
                if (!v.IsString()) return reject("\"" + name + "\" is not an array of strings");
                urls.emplace_back(v.GetString(), v.GetStringLength());
            }
            table.Set(name, std::move(urls));
        } else {
            return reject("unknown member \"" + name + "\"");
        }
    }
    return SetOverride(table);
}

void UrlConfigInitializer::ClearOverride() { OverrideSlot().reset(); }

bool UrlConfigInitializer::HasOverride() { return OverrideSlot() != nullptr; }
