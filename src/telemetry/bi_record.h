// The BI wire formats as plain functions: one event record, the "recover" marker of a restored
// record, and the request body that carries records to the collector.
//
// Record: one compact JSON object, members in this order (the three optional texts are left out
// when empty):
//   {"event","action"?,"scene"?,"msg"?,"bi_id","token","channelid","env","os_name","os_version",
//    "os_model","client_time","userid","cs_time","app_version","network"}
// "channelid", "userid" and "network" are numbers, everything else is a string. Texts are written
// as UTF-8; an invalid byte sequence in a caller's text becomes U+FFFD, so a record is always
// valid JSON.
//
// Request body: {"data":[records...],"c_time":seconds,"token":"..."} without spaces, the records
// inserted as the JSON objects they are.
//
// Pure functions, any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The members of a record that do not depend on the event, in record order.
struct BIRecordFacts {
    std::string token;        // "token"
    int channelId = 0;        // "channelid"
    std::string env;          // "env": "0" in test builds, "1" otherwise
    std::string osName;       // "os_name"
    std::string osVersion;    // "os_version"
    std::string osModel;      // "os_model"
    std::int64_t clientTime = 0;  // "client_time": seconds since 1970-01-01 UTC
    std::int64_t userId = 0;      // "userid"
    std::string csTime;       // "cs_time": the server time estimate as decimal text
    std::string appVersion;   // "app_version"
    int network = 0;          // "network": 0 none, 1 mobile data, 2 local network
};

// Writes the record of one event into `out` (replacing its content).
void BuildBIRecord(std::string& out, std::string_view event, std::string_view action, std::string_view scene,
                   std::string_view msg, std::uint64_t biId, const BIRecordFacts& facts);

// The member that marks a record restored from the saved cache.
inline constexpr std::string_view BI_RECOVER_MEMBER = ",\"recover\":\"1\"";

// Every occurrence of ,"recover":"1" removed, then that text inserted just before the last '}',
// so a record restored twice carries the marker once. A text without '}' comes back unchanged.
std::string MarkBIRecordRecovered(std::string_view record);

// True when `text` is exactly one JSON object in valid UTF-8 (what may go into a request body).
bool IsBIRecordText(std::string_view text);

// The request body of one post. `records` must each pass IsBIRecordText.
std::string BuildBIRequestBody(const std::vector<std::string>& records, std::int64_t cTime, std::string_view token);

// Seconds since 1970-01-01 UTC rounded to the nearest whole second.
std::int64_t RoundedUnixSeconds(double seconds);
