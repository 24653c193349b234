// ReqData: one queue entry of the BI logger - the records posted together in one request, under
// one message identifier.
//
// Text form (the saved entry): {"messageId":number,"messageList":[string,...]}, members in this
// order, each record a JSON string holding the record's JSON text. Reading is strict about types:
// a damaged text gives nullopt and the reason, never an exception. Pure, any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <rapidjson/document.h>

struct ReqData {
    std::uint64_t messageId = 0;  // 0: never posted
    std::vector<std::string> messageList;

    std::string ToText() const;
    // The entry a text describes; nullopt (with `error` set when given) when the text is not JSON,
    // not an object, or a member is missing or of the wrong type. Records are taken as they are.
    static std::optional<ReqData> FromText(std::string_view text, std::string* error = nullptr);

    // The text form appended to `out` (for containers of entries).
    void AppendText(std::string& out) const;
    // The entry a parsed JSON value describes (same rules as FromText).
    static std::optional<ReqData> FromJson(const rapidjson::Value& value, std::string* error = nullptr);
};

// Appends `text` as a JSON string literal (quotes, backslashes and control characters escaped; all
// other bytes as they are, so `text` must be valid UTF-8).
void AppendJsonString(std::string& out, std::string_view text);
