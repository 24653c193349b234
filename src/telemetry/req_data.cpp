/*
 * Writes queue entries as JSON text by hand and reads them back through rapidjson. ToText wraps
 * AppendText, which passes each record to AppendJsonString; FromText parses the text and leaves
 * the checks on members to FromJson. A record's own JSON is not parsed here: it is escaped on
 * writing and unescaped on reading.
 */
#include "telemetry/req_data.h"
#include "platform/engine/json_parse.h"

#include <rapidjson/error/en.h>

namespace {

// Callers may pass null when they do not want the reason.
void SetError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

}  // namespace

namespace {

// For every byte: 0 when it stands for itself, else the letter after the backslash ('u': \u00XX).
struct EscapeTable {
    unsigned char code[256] = {};
    constexpr EscapeTable() {
        // Must run before the assignments below, which replace 'u' with the short form for five
        // control characters. Bytes from 0x80 up stay 0, so UTF-8 sequences pass through
        // unchanged.
        for (int c = 0; c < 0x20; ++c) code[c] = 'u';
        code[static_cast<unsigned char>('"')] = '"';
        code[static_cast<unsigned char>('\\')] = '\\';
        code[static_cast<unsigned char>('\n')] = 'n';
        code[static_cast<unsigned char>('\r')] = 'r';
        code[static_cast<unsigned char>('\t')] = 't';
        code[static_cast<unsigned char>('\b')] = 'b';
        code[static_cast<unsigned char>('\f')] = 'f';
    }
};
constexpr EscapeTable kEscape;

}  // namespace

// A JSON string of `text`. Records are already valid UTF-8, so only quotes, backslashes and control
// characters need escaping. Saving a large cache is mostly this function: one pass counts, one
// writes into place.
void AppendJsonString(std::string& out, std::string_view text) {
    static const char* hex = "0123456789abcdef";
    // Unsigned, so bytes from 0x80 up cannot become negative table indexes.
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t size = n + 2;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char e = kEscape.code[in[i]];
        size += e == 0 ? 0 : e == 'u' ? 5 : 1;
    }
    const std::size_t at = out.size();
    // The second loop writes through a raw pointer with no bounds check, so its output must match
    // the counted size exactly. Change an escape's length in both loops together.
    out.resize(at + size);
    char* p = out.data() + at;
    *p++ = '"';
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = in[i];
        const unsigned char e = kEscape.code[c];
        if (e == 0) {
            *p++ = static_cast<char>(c);
        } else if (e != 'u') {
            p[0] = '\\';
            p[1] = static_cast<char>(e);
            p += 2;
        } else {
            p[0] = '\\';
            p[1] = 'u';
            p[2] = '0';
            p[3] = '0';
            // The high half of the byte comes first: 0x1f ends in "1f".
            p[4] = hex[c >> 4];
            p[5] = hex[c & 15];
            p += 6;
        }
    }
    *p = '"';
}

void ReqData::AppendText(std::string& out) const {
    out.append("{\"messageId\":");
    out.append(std::to_string(messageId));
    out.append(",\"messageList\":[");
    for (std::size_t i = 0; i < messageList.size(); ++i) {
        if (i) out.push_back(',');
        AppendJsonString(out, messageList[i]);
    }
    out.append("]}");
}

std::string ReqData::ToText() const {
    std::string out;
    AppendText(out);
    return out;
}

std::optional<ReqData> ReqData::FromJson(const rapidjson::Value& value, std::string* error) {
    if (!value.IsObject()) {
        SetError(error, "the entry is not an object");
        return std::nullopt;
    }
    const auto id = value.FindMember("messageId");
    // IsUint64 also rejects negative numbers, fractions and numbers held in strings.
    if (id == value.MemberEnd() || !id->value.IsUint64()) {
        SetError(error, "messageId is missing or not an unsigned integer");
        return std::nullopt;
    }
    const auto list = value.FindMember("messageList");
    if (list == value.MemberEnd() || !list->value.IsArray()) {
        SetError(error, "messageList is missing or not an array");
        return std::nullopt;
    }
    // Filled locally, so a bad record halfway through the list never hands the caller a partial
    // entry.
    ReqData entry;
    entry.messageId = id->value.GetUint64();
    entry.messageList.reserve(list->value.Size());
    for (const rapidjson::Value& record : list->value.GetArray()) {
        if (!record.IsString()) {
            SetError(error, "a record of messageList is not a string");
            return std::nullopt;
        }
        // The explicit length keeps null characters inside a record; a plain C string would end at
        // the first.
        entry.messageList.emplace_back(record.GetString(), record.GetStringLength());
    }
    return entry;
}

std::optional<ReqData> ReqData::FromText(std::string_view text, std::string* error) {
    rapidjson::Document doc;
    std::string parseError;
    // UTF-8 is checked on reading because AppendJsonString copies high bytes unchecked when the
    // entry is saved again.
    if (!engine::ParseJson(doc, text, &parseError, {.validateUtf8 = true})) {
        SetError(error, "not JSON: " + parseError);
        return std::nullopt;
    }
    return FromJson(doc, error);
}
