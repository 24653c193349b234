#include "platform/services/service_http.h"

#include <httplib.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "platform/engine/json_parse.h"

namespace services {

std::string JsonObjectText(const std::vector<std::pair<std::string, std::string>>& members) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    for (const auto& [name, value] : members) {
        writer.Key(name.data(), static_cast<rapidjson::SizeType>(name.size()));
        writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
    }
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::string JsonStringMember(const std::string& objectText, const char* name, bool* found) {
    if (found) *found = false;
    rapidjson::Document doc;
    if (!engine::ParseJson(doc, objectText) || !doc.IsObject()) return {};
    auto it = doc.FindMember(name);
    if (it == doc.MemberEnd() || !it->value.IsString()) return {};
    if (found) *found = true;
    return std::string(it->value.GetString(), it->value.GetStringLength());
}

std::optional<HttpAnswer> SendToStandIn(const std::string& baseUrl, const HttpCall& call, std::string* error) {
    auto fail = [&](std::string why) -> std::optional<HttpAnswer> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    if (baseUrl.rfind("http://", 0) != 0) return fail("not an http:// address: " + baseUrl);
    httplib::Client client(baseUrl);
    if (!client.is_valid()) return fail("not a usable address: " + baseUrl);
    client.set_connection_timeout(call.timeoutSeconds, 0);
    client.set_read_timeout(call.timeoutSeconds, 0);
    httplib::Headers headers;
    for (const auto& [name, value] : call.headers) headers.emplace(name, value);
    const httplib::Result r = call.method == "GET" ? client.Get(call.path, headers)
                                                   : client.Post(call.path, headers, call.body, call.contentType);
    if (!r) return fail(httplib::to_string(r.error()));
    return HttpAnswer{r->status, r->body};
}

}  // namespace services
