/*
 * Checks the Lua `rapidjson` module by running snippets in the fixture's environment and comparing
 * what comes back. JSON text for decoding mostly travels through the Lua global `text`, so quotes,
 * zero bytes and invalid UTF-8 need no Lua escaping. Refusals take two forms: bad JSON text makes
 * decode return nil and a message, read by DecodeError, while a bad argument or a value that
 * cannot be encoded raises a Lua error, caught by ErrorOf. Case tables hold many of the checks,
 * with SCOPED_TRACE naming the entry that failed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>

#include "platform/lua/json_module.h"
#include "lua_fixture.h"
#include "support/fixture_file.h"

namespace {

class JsonTest : public luatest::LuaTest {
protected:
    // The base SetUp creates `env`, so it runs first, and the builtin must be registered before
    // `require` asks for it. `json` is a global because later snippets run as separate chunks.
    void SetUp() override {
        LuaTest::SetUp();
        env->AddBuiltin("rapidjson", &lua::OpenJson);
        Run("json = require 'rapidjson'");
    }
    // Decodes and re-encodes with sorted keys.
    std::string RoundTrip(const std::string& text) {
        env->SetGlobal("text", text);
        // Both results go into globals, since locals would be gone when the next chunk encodes
        // them.
        Run("decoded, decodeError = json.decode(text)");
        EXPECT_TRUE(env->GetGlobal<lua::Value>("decodeError").IsNil()) << env->GetGlobal<std::optional<std::string>>("decodeError").value_or("");
        // Lua leaves the order of table traversal open, so without sort_keys an exact string
        // comparison could fail at random.
        return Eval<std::string>("json.encode(decoded, {sort_keys = true})");
    }
    std::string DecodeError(const std::string& text) {
        env->SetGlobal("text", text);
        auto r = Run("return json.decode(text)");
        EXPECT_EQ(r.size(), 2u);
        // Stops before r[0] and r[1] are read when they may not exist. The empty string then fails
        // the caller's search for a message too.
        if (r.size() != 2) return "";
        EXPECT_TRUE(r[0].IsNil());
        return r[1].As<std::string>();
    }
};

TEST_F(JsonTest, RoundTrips) {
    struct Case {
        const char* text;
        const char* expected;  // null: same as the input
    };
    // Entries with a null `expected` are already in the encoder's form: no spaces, sorted keys,
    // ".0" on whole floats. The others show what changes: an escaped letter comes back as raw
    // UTF-8, and of two members named "k" the later value 2 stays.
    const Case cases[] = {
        {"{}", nullptr},
        {"[]", nullptr},
        {"[1,2,3]", nullptr},
        {"{\"a\":[],\"b\":{},\"c\":[{}]}", nullptr},
        {"[null,1,null]", nullptr},
        {"{\"n\":null}", nullptr},
        {"9223372036854775807", nullptr},
        {"-9223372036854775808", nullptr},
        {"[0,-1,4294967296]", nullptr},
        {"1.5", nullptr},
        {"1.0", nullptr},
        {"-0.25", nullptr},
        {"1e300", nullptr},
        {"true", nullptr},
        {"false", nullptr},
        {"null", nullptr},
        {"\"\\u00e9\\n\\\"\\\\\"", "\"\xc3\xa9\\n\\\"\\\\\""},
        {"\"a\\u0000b\"", nullptr},
        {"{\"z\":1,\"a\":{\"y\":[true,false],\"b\":\"x\"}}", "{\"a\":{\"b\":\"x\",\"y\":[true,false]},\"z\":1}"},
        {"  [ 1 , 2 ]  ", "[1,2]"},
        {"{\"k\":1,\"k\":2}", "{\"k\":2}"},
        {"18446744073709551615", "18446744073709553000.0"},  // beyond Lua integers: a float
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(RoundTrip(c.text), c.expected ? c.expected : c.text);
    }
}

TEST_F(JsonTest, IntegersAndFloatsKeepTheirKind) {
    // 9007199254740993 is 2^53 + 1, which a double cannot hold. Had the decoder gone through a
    // double, the value would end in 992.
    Run("v = json.decode('[9007199254740993, 2.0, 3]')");
    EXPECT_TRUE(Eval<bool>("v[1] == 9007199254740993 and math.type(v[1]) == 'integer'"));
    EXPECT_EQ(Eval<std::string>("math.type(v[2]) .. math.type(v[3])"), "floatinteger");
    EXPECT_EQ(Eval<std::string>("json.encode({math.maxinteger, math.mininteger, 0.1})"),
              "[9223372036854775807,-9223372036854775808,0.1]");
}

TEST_F(JsonTest, DecodeErrorsAnswerNilAndAMessage) {
    // The explicit length 7 keeps the zero byte inside the string. Built from the bare literal it
    // would stop at "[1]", which is valid JSON.
    const std::string bad[] = {"", "{", "[1,]", "nul", "1 2", "\"abc", "{\"a\" 1}", "[1]x", "NaN", std::string("[1]\0[2]", 7), "\x01"};
    for (const std::string& text : bad) {
        SCOPED_TRACE(text);
        EXPECT_NE(DecodeError(text).find("(at offset "), std::string::npos);
    }
    // A wrong argument type is a caller's mistake and raises an error, unlike bad text.
    EXPECT_NE(ErrorOf("json.decode(nil)").find("bad argument #1 to 'decode' (string expected, got nil)"), std::string::npos);
}

// The committed table of number texts: every one reads as the correctly rounded double (what the
// C library's strtod gives), and numbers beyond a double's range are refused with a message.
TEST_F(JsonTest, NumbersAreReadCorrectlyRounded) {
    std::istringstream lines(testsupport::ReadFixtureText("platform/lua/data/json_numbers.txt"));
    std::string line;
    int checked = 0;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        // A line holds the number text, a tab, and either the expected value or the word
        // "refused".
        const auto tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        const std::string text = line.substr(0, tab), expected = line.substr(tab + 1);
        SCOPED_TRACE(text.substr(0, 60));
        ++checked;
        if (expected == "refused") {
            EXPECT_NE(DecodeError(text).find("is out of range"), std::string::npos);
            EXPECT_NE(DecodeError("[" + text + "]").find("is out of range"), std::string::npos);
            continue;
        }
        env->SetGlobal("text", "[" + text + "]");
        const double got = Eval<double>("json.decode(text)[1]");
        const double want = std::strtod(expected.c_str(), nullptr);
        // Exact equality is meant: a result one rounding step away is a failure.
        EXPECT_EQ(got, want) << got;
        // -0.0 == 0.0 holds, so a lost minus sign would pass the comparison above.
        EXPECT_EQ(std::signbit(got), std::signbit(want));
    }
    // Keeps an empty or cut-off table from passing without checking anything.
    EXPECT_GE(checked, 15);
}

TEST_F(JsonTest, EncodeNeverRepeatsAMemberNameNorWritesInvalidUtf8) {
    // JSON member names are strings, so the integer key 1 and the string key "1" would both be
    // written as "1". Keys 2 and "1" do not clash. An empty second string means the code must run
    // without error.
    const std::pair<const char*, const char*> cases[] = {
        {"json.encode({[1] = 'a', ['1'] = 'b'})", "table has both the integer key 1 and the string key \"1\""},
        {"json.encode({[-2] = 'a', ['-2'] = 'b'}, {sort_keys = true})", "table has both the integer key -2"},
        {"json.encode('\\xff')", "not valid UTF-8"},
        {"json.encode({['\\xc3'] = 1})", "not valid UTF-8"},
        {"json.encode({['\\xc3'] = 1}, {sort_keys = true})", "not valid UTF-8"},
        {"json.encode({'ok', '\\xed\\xa0\\x80'})", "not valid UTF-8"},  // a lone surrogate
        {"json.encode({[2] = 'a', ['1'] = 'b'})", ""},
        {"json.encode('\\u{e9}\\u{1F600}')", ""},
    };
    for (const auto& [code, error] : cases) {
        SCOPED_TRACE(code);
        const std::string got = ErrorOf(code);
        if (*error) EXPECT_NE(got.find(error), std::string::npos) << got;
        else EXPECT_EQ(got, "");
    }
    EXPECT_NE(DecodeError("\"\xff\"").find("(at offset "), std::string::npos);
    // Found by fuzzing: an escape may spell a lone low surrogate, which is no UTF-8 either.
    EXPECT_NE(DecodeError("[5,\"\\ude39K\"]").find("lone surrogate"), std::string::npos);
    EXPECT_NE(DecodeError("{\"\\udc00\":1}").find("lone surrogate"), std::string::npos);
    EXPECT_EQ(RoundTrip("\"\\ud83d\\ude00\""), "\"\xf0\x9f\x98\x80\"");
}

TEST_F(JsonTest, NestingIsLimited) {
    // nested(3) gives "[[[]]]".
    const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    // The limit itself is still accepted, both decoding and encoding; one level more is refused.
    EXPECT_EQ(RoundTrip(nested(lua::JSON_MAX_DEPTH)), nested(lua::JSON_MAX_DEPTH));
    EXPECT_NE(DecodeError(nested(lua::JSON_MAX_DEPTH + 1)).find("nesting deeper than 128 levels"), std::string::npos);
    EXPECT_NE(DecodeError(nested(100000)).find("nesting deeper"), std::string::npos);
    // Builds 201 nested tables, as the decoder would refuse to produce such a value.
    Run("deep = {} local t = deep for i = 1, 200 do t[1] = {} t = t[1] end");
    EXPECT_NE(ErrorOf("json.encode(deep)").find("nesting deeper than 128 levels"), std::string::npos);
}

TEST_F(JsonTest, EncodeRefusesWhatJsonCannotHold) {
    // A table met again inside itself is a cycle, directly or through another table. One that
    // merely appears in several places is written out at each of them.
    const std::pair<const char*, const char*> cases[] = {
        {"local t = {} t.self = t json.encode(t)", "reference cycle"},
        {"local t = {} json.encode({t, {t}, a = {b = t}})", ""},  // shared, not cyclic: fine
        {"local a = {} local b = {a} a[1] = b json.encode(a)", "reference cycle"},
        {"json.encode(0/0)", "cannot encode NaN or infinity"},
        {"json.encode({x = math.huge})", "cannot encode NaN or infinity"},
        {"json.encode(print)", "cannot encode a function"},
        {"json.encode({[true] = 1})", "table key must be a string or an integer, got boolean"},
        {"json.encode({[1.5] = 1})", "table key must be a string or an integer, got number"},
        {"json.encode(coroutine.create(print))", "cannot encode a thread"},
        {"json.encode(1, 'pretty')", "bad argument #2 to 'encode' (table expected, got string)"},
    };
    for (const auto& [code, error] : cases) {
        SCOPED_TRACE(code);
        const std::string got = ErrorOf(code);
        if (*error) EXPECT_NE(got.find(error), std::string::npos) << got;
        else EXPECT_EQ(got, "");
    }
}

TEST_F(JsonTest, TableShapesMarksAndOptions) {
    // A table with a hole, such as keys 1 and 3, becomes an object with string names. A plain
    // empty table is an object unless the option or an array mark says otherwise, and decode sets
    // that mark, so "[]" survives. Nulls in arrays decode to json.null rather than nil, which
    // keeps the length at 3.
    const std::pair<const char*, const char*> cases[] = {
        {"json.encode({1, 2, 3})", "[1,2,3]"},
        {"json.encode({a = 1})", "{\"a\":1}"},
        {"json.encode({[1] = 1, [3] = 3}, {sort_keys = true})", "{\"1\":1,\"3\":3}"},
        {"json.encode({})", "{}"},
        {"json.encode({}, {empty_table_as_array = true})", "[]"},
        {"json.encode(json.array())", "[]"},
        {"json.encode(json.object({}))", "{}"},
        {"json.encode(json.decode('[]'))", "[]"},
        {"json.encode({json.null, 2})", "[null,2]"},
        {"json.encode({a = {1, {b = true}}}, {pretty = true})", "{\n  \"a\": [\n    1,\n    {\n      \"b\": true\n    }\n  ]\n}"},
        {"tostring(json.decode('null') == json.null)", "true"},
        {"tostring(json.isarray(json.decode('[1]')) and json.isobject(json.decode('{}')))", "true"},
        {"tostring(#json.decode('[null,null,3]'))", "3"},
    };
    for (const auto& [expression, expected] : cases) {
        SCOPED_TRACE(expression);
        EXPECT_EQ(Eval<std::string>(expression), expected);
    }
}

}  // namespace
