// The BI wire formats: records, the recover marker, request bodies and the saved entry text.
#include "telemetry/bi_record.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "telemetry/req_data.h"

namespace {

// Each test calls a text-building, marking or parsing function directly and compares the result
// with a literal, so no engine, disk or network takes part. The record tests share one set of
// made-up device facts, so only the event texts differ between cases. Records are checked first,
// then the recover marker, the record validity check, the request body that joins records, and
// last the saved entry text, which holds records as JSON strings. Most cases sit in tables, and a
// failing row prints its input or the record built from it.
BIRecordFacts Facts() {
    BIRecordFacts f;
    f.token = "a1b2c3";
    f.channelId = 60;
    f.env = "0";
    f.osName = "Android OS 13 / API-33";
    f.osVersion = "Android OS 13 / API-33";
    f.osModel = "Pixel 7";
    f.clientTime = 1767225600;
    f.userId = 4321;
    f.csTime = "1767229200";
    f.appVersion = "1.45.9";
    f.network = 1;
    return f;
}

TEST(BIRecordTest, GoldenRecordHasEveryMemberInOrder) {
    std::string record;
    // The quotes and the newline in the message must come out as \" and \n escapes. Note the types
    // in the expected text: bi_id and client_time are quoted strings, while channelid, userid and
    // network are bare numbers.
    BuildBIRecord(record, "net", "initialize", "boot", "hello \"world\"\n", 17, Facts());
    // Written by hand from the record table.
    EXPECT_EQ(record,
              "{\"event\":\"net\",\"action\":\"initialize\",\"scene\":\"boot\",\"msg\":\"hello \\\"world\\\"\\n\","
              "\"bi_id\":\"17\",\"token\":\"a1b2c3\",\"channelid\":60,\"env\":\"0\","
              "\"os_name\":\"Android OS 13 / API-33\",\"os_version\":\"Android OS 13 / API-33\",\"os_model\":\"Pixel 7\","
              "\"client_time\":\"1767225600\",\"userid\":4321,\"cs_time\":\"1767229200\",\"app_version\":\"1.45.9\","
              "\"network\":1}");
}

// Only action, scene and msg vary here; the event is set in all rows. Each start text runs on into
// bi_id, so a stray comma or an empty member left behind would show.
TEST(BIRecordTest, EmptyOptionalTextsAreLeftOut) {
    struct Row {
        const char* action;
        const char* scene;
        const char* msg;
        const char* start;
    };
    const Row rows[] = {
        {"", "", "", "{\"event\":\"e\",\"bi_id\":\"1\","},
        {"a", "", "", "{\"event\":\"e\",\"action\":\"a\",\"bi_id\":\"1\","},
        {"", "s", "", "{\"event\":\"e\",\"scene\":\"s\",\"bi_id\":\"1\","},
        {"", "", "m", "{\"event\":\"e\",\"msg\":\"m\",\"bi_id\":\"1\","},
        {"a", "s", "m", "{\"event\":\"e\",\"action\":\"a\",\"scene\":\"s\",\"msg\":\"m\",\"bi_id\":\"1\","},
    };
    for (const Row& row : rows) {
        std::string record;
        BuildBIRecord(record, "e", row.action, row.scene, row.msg, 1, Facts());
        // rfind with position 0 can match only at index 0, which makes this a "starts with" check.
        EXPECT_EQ(record.rfind(row.start, 0), 0u) << record;
        EXPECT_TRUE(IsBIRecordText(record));
    }
}

TEST(BIRecordTest, TextsStayUtf8AndInvalidBytesBecomeReplacementCharacters) {
    std::string record;
    // The message ends in three malformed pieces: the lone bytes ff and fe, and e4 b8, the first
    // two bytes of a three-byte character. The cut-off pair counts as one piece, so three
    // replacement characters are expected, not four.
    BuildBIRecord(record, "登录", "", "", std::string("ok\xff\xfe", 4) + "\xe4\xb8", 1, Facts());
    EXPECT_TRUE(IsBIRecordText(record)) << record;
    EXPECT_NE(record.find("\"event\":\"登录\""), std::string::npos);
    EXPECT_NE(record.find("\"msg\":\"ok\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""), std::string::npos) << record;
}

// The marker goes in before the closing brace of the record. A brace inside a string value must
// not be taken for that end, and a text without a brace comes back unchanged.
TEST(BIRecordTest, RecoverMarkerIsAddedOnce) {
    struct Row {
        std::string in, out;
    };
    const Row rows[] = {
        {"{\"event\":\"e\",\"network\":2}", "{\"event\":\"e\",\"network\":2,\"recover\":\"1\"}"},
        {"{\"event\":\"e\",\"network\":2,\"recover\":\"1\"}", "{\"event\":\"e\",\"network\":2,\"recover\":\"1\"}"},
        // An earlier marker in the middle (an edited record) is moved to the end, not doubled.
        {"{\"event\":\"e\",\"recover\":\"1\",\"network\":2,\"recover\":\"1\"}",
         "{\"event\":\"e\",\"network\":2,\"recover\":\"1\"}"},
        {"{\"msg\":\"}\"}", "{\"msg\":\"}\",\"recover\":\"1\"}"},
        {"no brace", "no brace"},
    };
    for (const Row& row : rows) EXPECT_EQ(MarkBIRecordRecovered(row.in), row.out) << row.in;
    EXPECT_EQ(MarkBIRecordRecovered(MarkBIRecordRecovered(rows[0].in)), rows[0].out);
}

// Records are put into a request body as they are, so a text that passes here must be exactly one
// complete object in valid UTF-8, with nothing after it.
TEST(BIRecordTest, OnlyJsonObjectsCountAsRecords) {
    struct Row {
        std::string text;
        bool ok;
    };
    const Row rows[] = {
        {"{}", true},
        {"{\"a\":[1,{\"b\":null}]}", true},
        {"", false},
        {"[]", false},
        {"\"text\"", false},
        {"12", false},
        {"{\"a\":1", false},
        {"{\"a\":1}}", false},
        {"{\"a\":1} {}", false},
        {"{\"a\":\"\xff\"}", false},
        {"{\"a\":1},{\"b\":2}", false},  // would smuggle a second record into a body
    };
    for (const Row& row : rows) EXPECT_EQ(IsBIRecordText(row.text), row.ok) << row.text;
}

TEST(BIRecordTest, RequestBodyIsExact) {
    EXPECT_EQ(BuildBIRequestBody({"{\"event\":\"a\"}", "{\"event\":\"b\"}"}, 1767225600, "a1b2c3"),
              "{\"data\":[{\"event\":\"a\"},{\"event\":\"b\"}],\"c_time\":1767225600,\"token\":\"a1b2c3\"}");
    // An empty list still gives a well-formed body with an empty array.
    EXPECT_EQ(BuildBIRequestBody({}, 5, "a1b2c3"), "{\"data\":[],\"c_time\":5,\"token\":\"a1b2c3\"}");
}

// A half rounds up: 1767225599.5 gives 1767225600. NaN has no nearest second and gives 0.
TEST(BIRecordTest, SecondsRoundToNearest) {
    EXPECT_EQ(RoundedUnixSeconds(1767225599.6), 1767225600);
    EXPECT_EQ(RoundedUnixSeconds(1767225599.4), 1767225599);
    EXPECT_EQ(RoundedUnixSeconds(1767225599.5), 1767225600);
    EXPECT_EQ(RoundedUnixSeconds(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(ReqDataTest, TextFormRoundTripsWithMembersInOrder) {
    ReqData entry;
    // The largest 64-bit unsigned value: it would not survive a detour through a double or a
    // signed integer.
    entry.messageId = 18446744073709551615ull;
    // The second record already contains an escaped quote, so saving it as a JSON string escapes
    // both the backslash and the quote again.
    entry.messageList = {"{\"event\":\"a\"}", "{\"msg\":\"\\\"\"}"};
    const std::string text = entry.ToText();
    EXPECT_EQ(text, "{\"messageId\":18446744073709551615,\"messageList\":[\"{\\\"event\\\":\\\"a\\\"}\","
                    "\"{\\\"msg\\\":\\\"\\\\\\\"\\\"}\"]}");
    const std::optional<ReqData> back = ReqData::FromText(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->messageId, entry.messageId);
    EXPECT_EQ(back->messageList, entry.messageList);

    // Whitespace and control characters between a record's members survive too.
    ReqData spaced;
    spaced.messageList = {"{\"a\":1,\n\t\"b\":\"\\u0001\"}\r", std::string("{\"c\":\"\x7f\"}\f\b\x01")};
    const std::optional<ReqData> again = ReqData::FromText(spaced.ToText());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->messageList, spaced.messageList);
}

// The rows cover broken JSON, a missing member, an identifier that is negative, fractional or a
// string, and a list that is no array or holds something other than valid UTF-8 strings.
TEST(ReqDataTest, DamagedTextsAreRefusedWithAReason) {
    const char* texts[] = {
        "",
        "{",
        "[]",
        "{\"messageList\":[]}",
        "{\"messageId\":-1,\"messageList\":[]}",
        "{\"messageId\":1.5,\"messageList\":[]}",
        "{\"messageId\":\"1\",\"messageList\":[]}",
        "{\"messageId\":1}",
        "{\"messageId\":1,\"messageList\":{}}",
        "{\"messageId\":1,\"messageList\":[1]}",
        "{\"messageId\":1,\"messageList\":[\"\xff\"]}",
    };
    for (const char* text : texts) {
        std::string error;
        EXPECT_FALSE(ReqData::FromText(text, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

}  // namespace
