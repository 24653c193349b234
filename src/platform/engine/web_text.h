// Small text helpers of the engine's web requests (header names and values, URLs for the log).
#pragma once

#include <string>
#include <string_view>

#include "platform/engine/web_request.h"

namespace engine::webdetail {

bool EqualsNoCase(std::string_view a, std::string_view b);
std::string Trim(std::string_view s);
bool IsToken(std::string_view name);  // an HTTP token (a valid header name)
bool HasHeader(const WebHeaders& headers, std::string_view name);
// The URL as it may appear in the log: no user info, query or fragment (they can carry secrets).
std::string LoggableUrl(const std::string& url);

}  // namespace engine::webdetail
