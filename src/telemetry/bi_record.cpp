/*
 * Turns one telemetry event into a compact JSON object and wraps a batch of such objects into a
 * request body. Text passes through WriteText, which repairs bad UTF-8 before the JSON writer sees
 * it, because records are later pasted into the body as they are and one broken record would spoil
 * the whole post. MarkBIRecordRecovered edits a finished record as text, and IsBIRecordText is the
 * check a stored record must pass before it may join a body. The functions share no state except a
 * buffer that each thread reuses.
 */
#include "telemetry/bi_record.h"

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>
#include <limits>

#include "net/utf8_text.h"

namespace {

// Well-formed UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
bool IsValidUtf8(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int extra = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            // After E0 a second byte below A0 would be an overlong form, and after ED one above 9F
            // would be a surrogate. F0 and F4 below narrow the range in the same way.
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        // A sequence needs extra + 1 bytes. For E2 82 at the end of the text, two bytes remain and
        // extra is 2, so the cut character is refused before p[2] is read.
        if (end - p <= extra) return false;
        if (p[1] < lo || p[1] > hi) return false;
        for (int i = 2; i <= extra; ++i)
            if (p[i] < 0x80 || p[i] > 0xBF) return false;
        p += extra + 1;
    }
    return true;
}

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

void WriteText(Writer& w, std::string_view text) {
    // The writer copies bytes above ASCII without checking them, so the check has to happen here.
    // Valid text is written without a copy.
    if (IsValidUtf8(text)) {
        w.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
        return;
    }
    std::string clean;
    NetLib::utf8::AppendSanitized(clean, text);
    w.String(clean.data(), static_cast<rapidjson::SizeType>(clean.size()));
}

void Member(Writer& w, const char* name, std::string_view value) {
    w.Key(name);
    WriteText(w, value);
}

// Accepts any JSON but remembers whether the outermost value is an object.
struct RootIsObject : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, RootIsObject> {
    int events = 0;
    bool rootObject = false;
    bool Default() {
        ++events;
        // The first event must be the start of an object. Returning false for any other root stops
        // the parser at once, so a long array is not read through.
        return events > 1;  // a scalar root: stop, not an object
    }
    bool StartObject() {
        if (events++ == 0) rootObject = true;
        return true;
    }
    bool StartArray() { return events++ != 0; }
};

}  // namespace

void BuildBIRecord(std::string& out, std::string_view event, std::string_view action, std::string_view scene,
                   std::string_view msg, std::uint64_t biId, const BIRecordFacts& facts) {
    // One buffer per thread: record building allocates nothing but the result once warm.
    thread_local rapidjson::StringBuffer buffer;
    // Clear drops the previous record's text but keeps its memory for the next one.
    buffer.Clear();
    Writer w(buffer);
    w.StartObject();
    Member(w, "event", event);
    if (!action.empty()) Member(w, "action", action);
    if (!scene.empty()) Member(w, "scene", scene);
    if (!msg.empty()) Member(w, "msg", msg);
    Member(w, "bi_id", std::to_string(biId));
    Member(w, "token", facts.token);
    w.Key("channelid");
    w.Int(facts.channelId);
    Member(w, "env", facts.env);
    Member(w, "os_name", facts.osName);
    Member(w, "os_version", facts.osVersion);
    Member(w, "os_model", facts.osModel);
    Member(w, "client_time", std::to_string(facts.clientTime));
    w.Key("userid");
    w.Int64(facts.userId);
    Member(w, "cs_time", facts.csTime);
    Member(w, "app_version", facts.appVersion);
    w.Key("network");
    w.Int(facts.network);
    w.EndObject();
    out.assign(buffer.GetString(), buffer.GetSize());
}

std::string MarkBIRecordRecovered(std::string_view record) {
    std::string out;
    out.reserve(record.size() + BI_RECOVER_MEMBER.size());
    for (std::size_t pos = 0;;) {
        // Quotes inside a JSON string are escaped as \", so text in a message that looks like the
        // marker does not match and is kept.
        const std::size_t at = record.find(BI_RECOVER_MEMBER, pos);
        if (at == std::string_view::npos) {
            out.append(record.substr(pos));
            break;
        }
        out.append(record.substr(pos, at - pos));
        pos = at + BI_RECOVER_MEMBER.size();
    }
    // The marker goes in front of the closing brace: {"event":"a"} becomes
    // {"event":"a","recover":"1"}.
    const std::size_t last = out.rfind('}');
    if (last == std::string::npos) return std::string(record);
    out.insert(last, BI_RECOVER_MEMBER);
    return out;
}

bool IsBIRecordText(std::string_view text) {
    rapidjson::MemoryStream stream(text.data(), text.size());
    rapidjson::Reader reader;
    RootIsObject handler;
    // The iterative flag keeps the parser's nesting off the call stack, so deeply nested text
    // cannot exhaust it.
    const bool ok = reader.Parse<rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag>(stream, handler);
    return ok && handler.rootObject;
}

std::string BuildBIRequestBody(const std::vector<std::string>& records, std::int64_t cTime, std::string_view token) {
    // This is only a capacity estimate. The fixed text with the token's quotes takes 32 bytes and
    // a ten-digit time makes it 42; the string still grows if escapes in the token need more.
    std::size_t size = 48 + token.size();
    for (const std::string& r : records) size += r.size() + 1;
    std::string body;
    body.reserve(size);
    body.append("{\"data\":[");
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (i) body.push_back(',');
        body.append(records[i]);
    }
    body.append("],\"c_time\":");
    body.append(std::to_string(cTime));
    body.append(",\"token\":");
    rapidjson::StringBuffer quoted;
    Writer w(quoted);
    WriteText(w, token);
    body.append(quoted.GetString(), quoted.GetSize());
    body.push_back('}');
    return body;
}

std::int64_t RoundedUnixSeconds(double seconds) {
    if (!std::isfinite(seconds)) return 0;
    // As a double the largest int64 becomes 2^63, one above the real limit, so the test must be >=
    // to keep llround in range. Halves round away from zero: 2.5 gives 3.
    if (seconds >= static_cast<double>(std::numeric_limits<std::int64_t>::max())) return std::numeric_limits<std::int64_t>::max();
    if (seconds <= static_cast<double>(std::numeric_limits<std::int64_t>::min())) return std::numeric_limits<std::int64_t>::min();
    return std::llround(seconds);
}
