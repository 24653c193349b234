#include "lua/lua_test_helper.h"

#include <exception>

#include "lua/config_body_decoder.h"
#include "lua/lua_manager.h"
#include "lua_dev_settings.h"
#include "platform/engine/device.h"
#include "platform/engine/log.h"
#include "platform/engine/web_request.h"
#include "util/string_helper.h"

namespace {

std::optional<std::string> g_domainOverride;
constexpr const char* TAG = "[LuaTestHelper]";

bool IsHostLabel(const std::string& text) {
    if (text.empty() || text.size() > 63) return false;
    for (const char c : text) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

std::string PercentEncode(const std::string& text) {
    static const char* const HEX = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(HEX[c >> 4]);
            out.push_back(HEX[c & 15]);
        }
    }
    return out;
}

void Deliver(const LuaTestHelper::ConfigCallback& callback, const std::string& json) {
    if (!callback) return;
    try {
        callback(json);
    } catch (const std::exception& e) {
        engine::Log::Error(std::string(TAG) + "the configuration callback failed: " + e.what());
    }
}

}  // namespace

void LuaTestHelper::SetConfigDomainForTests(std::optional<std::string> domain) { g_domainOverride = std::move(domain); }

std::string LuaTestHelper::ServerConfigUrl(const std::string& selectedServer, const std::string& schema, const std::string& region) {
    if (!IsHostLabel(selectedServer) || !IsHostLabel(region)) return "";
    std::string url = std::string(HARBEL_TEST_CONFIG_SCHEME) + "://" + selectedServer + "." + region + "." +
                      g_domainOverride.value_or(HARBEL_TEST_CONFIG_DOMAIN) + "/server/get_all_config";
    if (!schema.empty()) url += "?schema=" + PercentEncode(schema);
    return url;
}

void LuaTestHelper::GetAllServerConfigJson(const std::string& selectedServer, const std::string& schema,
                                           const std::string& region, ConfigCallback callback) {
    if (!LuaManager::IsTestBuild()) return;
    const std::string url = ServerConfigUrl(selectedServer, schema, region);
    if (url.empty()) {
        engine::Log::Error(std::string(TAG) + "GetAllServerConfigJson: \"" + selectedServer + "\" / \"" + region +
                           "\" is not a test environment's host name");
        Deliver(callback, "");
        return;
    }
    engine::Log::Info(std::string(TAG) + "GetAllServerConfigJson " + url);
    engine::WebRequestOptions options = engine::WebRequestOptions::Get(url);
    options.maxBodyBytes = MAX_CONFIG_BODY_BYTES;
    options.connectTimeoutMs = 10000;
    engine::WebRequests::Send(std::move(options), [callback = std::move(callback)](const engine::WebRequest& r) {
        if (r.Result() != engine::WebRequestResult::Success) {
            engine::Log::Error(std::string(TAG) + "GetAllServerConfigJson failed: " + r.Error());
            Deliver(callback, "");
            return;
        }
        ConfigBodyDecodeResult decoded = DecodeConfigBody(r.Body(), MAX_CONFIG_JSON_BYTES);
        if (!decoded.ok) {
            engine::Log::Error(std::string(TAG) + "GetAllServerConfigJson answer refused: " + decoded.error);
            Deliver(callback, "");
            return;
        }
        Deliver(callback, decoded.text);
    });
}

std::string LuaTestHelper::GetMD5(const std::string& input) { return StringHelper::GetMD5(input); }

std::string LuaTestHelper::GetDeviceModel() { return engine::Device::deviceModel(); }

std::string LuaTestHelper::GetDeviceName() { return engine::Device::deviceName(); }
