// The desktop services' one way to reach their stand-in: a blocking HTTP request (libcurl) to a
// base address ("http://127.0.0.1:8080"), made on the service's own thread, never through a proxy
// (the stand-ins listen on loopback). https is used only with a set of trusted authorities
// (SetStandInCaFile): a stand-in's certificate comes from a test authority, never the system's.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace services {

struct HttpAnswer {
    int status = 0;
    std::string body;
};

struct HttpCall {
    std::string method = "POST";  // GET or POST
    std::string path;             // "/social/login"; may carry a query
    std::string body;
    std::string contentType = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
    int timeoutSeconds = 10;
};

// A flat JSON object of string members, in the order given.
std::string JsonObjectText(const std::vector<std::pair<std::string, std::string>>& members);
// A string member of a JSON object text; "" when the text is no object or the member is absent or
// no string. `found` tells whether it was there as a string.
std::string JsonStringMember(const std::string& objectText, const char* name, bool* found = nullptr);

// The certificate authorities (PEM file) that https stand-ins are checked against; empty: https
// addresses are refused. Set before the services are used.
void SetStandInCaFile(std::string path);

// None when the address is neither http:// nor (with a CA file) https:// or the stand-in cannot be reached; the reason
// goes to `error`.
std::optional<HttpAnswer> SendToStandIn(const std::string& baseUrl, const HttpCall& call, std::string* error = nullptr);

}  // namespace services
