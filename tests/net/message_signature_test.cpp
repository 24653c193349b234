/*
 * Checks the request signing code by comparing its results with stored vectors and with small
 * hand-written tables. The vectors come from GoldenVectors() as JSON and cover HTTP signatures and
 * datagram trailers. The other tests take the steps beneath them one at a time: splitting and
 * canonicalising the URL, formatting the date, and keeping headers in order. No test depends on
 * state left by another.
 */
#include "net/message_signature.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "build_settings_values.h"
#include "net/golden_vectors.h"

namespace NetLib {
namespace {

using nettest::FromHex;
using nettest::GoldenVectors;
using nettest::Str;

// Each list element is a [name, value] pair. A JSON null becomes nullopt rather than "", because
// HeaderMap tells a header without a value from one with an empty value.
void FillHeaders(const rapidjson::Value& list, HeaderMap& out) {
    for (const auto& pair : list.GetArray()) {
        const auto& value = pair[1];
        if (value.IsNull()) out.Set(Str(pair[0]), std::nullopt);
        else out.Set(Str(pair[0]), Str(value));
    }
}

TEST(MessageSignatureTest, HttpSignatureMatchesTheIndependentVectors) {
    const auto& keys = GoldenVectors()["keys"];
    const std::string secret = Str(keys["secret"]);
    const std::string label = Str(keys["httpLabel"]);
    HttpSignature sig;  // reused across cases, as a request reuses it
    for (const auto& c : GoldenVectors()["http"].GetArray()) {
        SCOPED_TRACE(Str(c["name"]));
        HeaderMap headers, retry;
        FillHeaders(c["headers"], headers);
        FillHeaders(c["retryHeaders"], retry);
        const std::vector<std::uint8_t> body = FromHex(Str(c["bodyHex"]));
        // These strings, like the two header maps passed by address, are named locals so that they
        // outlive the signing call.
        const std::string method = Str(c["method"]), url = Str(c["url"]);
        const std::string addition = c["addition"].IsNull() ? std::string() : Str(c["addition"]);
        HttpSignatureInput input;
        input.method = method;
        input.url = url;
        input.headers = &headers;
        input.retryHeaders = &retry;
        input.body = body;
        input.userId = c["userId"].GetUint64();
        input.serverTime = c["serverTime"].GetInt64();
        input.addition = addition;
        // The checks below follow the order of derivation, so the first mismatch shows the stage
        // that went wrong: a bad canonical request also changes the string to sign and the
        // signature. A failed ASSERT leaves the test, skipping the remaining vectors.
        ASSERT_TRUE(ComputeHttpSignature(input, "Signature", {secret, label}, c["retry"].GetBool(), sig));
        EXPECT_EQ(sig.canonicalRequest, Str(c["canonicalRequest"]));
        EXPECT_EQ(sig.stringToSign, Str(c["stringToSign"]));
        EXPECT_EQ(sig.signedNames, Str(c["signedNames"]));
        EXPECT_EQ(sig.date, Str(c["date"]));
        EXPECT_EQ(sig.signature, Str(c["signature"]));
        EXPECT_EQ(sig.headerValue, Str(c["headerValue"]));
    }
}

// Signs a base request once, then signs copies that differ from it in a single input. Resetting v
// to base before each change keeps the differences from adding up, so an unchanged signature
// points at the one input named in the message.
TEST(MessageSignatureTest, SignatureDependsOnEverySignedInput) {
    HeaderMap headers;
    headers.Set("Token", "a");
    const std::string body = "{}";
    HttpSignatureInput base;
    base.method = "POST";
    base.url = "https://api.example/api/x?y=1";
    base.headers = &headers;
    base.body = AsBytes(body);
    base.userId = 7;
    base.serverTime = 1000;
    const HttpSignatureKeys keys{"secret", "label label"};
    HttpSignature reference, other;
    ComputeHttpSignature(base, "Signature", keys, false, reference);

    std::vector<std::pair<const char*, HttpSignatureInput>> variants;
    HttpSignatureInput v = base;
    v.method = "PUT";
    variants.emplace_back("method", v);
    v = base;
    v.url = "https://api.example/api/x?y=2";
    variants.emplace_back("query", v);
    v = base;
    v.url = "https://api.example/api/z?y=1";
    variants.emplace_back("path", v);
    v = base;
    v.userId = 8;
    variants.emplace_back("user id", v);
    v = base;
    v.serverTime = 1001;
    variants.emplace_back("time", v);
    v = base;
    v.addition = "x";
    variants.emplace_back("addition", v);
    // The same JSON value as "{}" but different bytes: the signature covers the body as sent, not
    // its meaning.
    const std::string otherBody = "{ }";
    v = base;
    v.body = AsBytes(otherBody);
    variants.emplace_back("body", v);
    for (auto& [what, input] : variants) {
        ComputeHttpSignature(input, "Signature", keys, false, other);
        EXPECT_NE(other.signature, reference.signature) << what;
    }
    // Only the case of the last letter differs, so the key material must be used exactly as given.
    ComputeHttpSignature(base, "Signature", {"secreT", "label label"}, false, other);
    EXPECT_NE(other.signature, reference.signature) << "secret";
    ComputeHttpSignature(base, "Signature", {"secret", "label labeL"}, false, other);
    EXPECT_NE(other.signature, reference.signature) << "label";
    // The host is not signed: the library may fail over to another host of the channel.
    v = base;
    v.url = "https://api-alt.example/api/x?y=1";
    ComputeHttpSignature(v, "Signature", keys, false, other);
    EXPECT_EQ(other.signature, reference.signature);
}

TEST(MessageSignatureTest, RequestTargetIsWhatLibcurlSends) {
    struct Case {
        const char* url;
        const char* path;
        const char* query;
    };
    const Case cases[] = {
        {"https://h.example", "/", ""},
        {"https://h.example/", "/", ""},
        {"https://h.example//", "//", ""},
        {"https://h.example/a/../b/./c", "/b/c", ""},
        {"https://h.example/p??a=1", "/p", "?a=1"},
        {"https://h.example/p?#frag", "/p", ""},
        {"https://h.example/p#frag?x", "/p", ""},
        {"https://h.example/%41%2f?x=%41", "/%41%2f", "x=%41"},
        {"https://h.example/\xc3\xbc?q=\xc3\xbc", "/%c3%bc", "q=\xc3\xbc"},
        {"https://h.example:8443/x?q=1/../2", "/x", "q=1/../2"},
        {"https://user:pw@h.example/x", "/x", ""},
    };
    for (const Case& c : cases) {
        RequestTarget target;
        ASSERT_TRUE(ParseRequestTarget(c.url, target)) << c.url;
        EXPECT_EQ(target.path, c.path) << c.url;
        EXPECT_EQ(target.query, c.query) << c.url;
    }
    RequestTarget target;
    EXPECT_FALSE(ParseRequestTarget("https://h.example/a b", target)) << "libcurl refuses blanks";
    EXPECT_FALSE(ParseRequestTarget("", target));

    EXPECT_EQ(CanonicalPath("/"), "");
    EXPECT_EQ(CanonicalPath("//"), "");
    EXPECT_EQ(CanonicalPath("/api//"), "/api");
    EXPECT_EQ(CanonicalQuery("??a=1"), "a=1");
    EXPECT_EQ(CanonicalQuery(""), "");
}

TEST(MessageSignatureTest, UnparsableUrlStillSignsAndReportsIt) {
    HttpSignatureInput input;
    input.method = "POST";
    input.url = "not a url";
    HttpSignature sig;
    EXPECT_FALSE(ComputeHttpSignature(input, "Signature", {"s", "l"}, false, sig));
    // The three newlines end the method, an empty path and an empty query. With no headers set,
    // the hash of the empty body follows directly.
    EXPECT_EQ(sig.canonicalRequest, "POST\n\n\n" + std::string(EmptyBodyHash));
    EXPECT_FALSE(sig.headerValue.empty());
}

TEST(MessageSignatureTest, SignatureDateFormat) {
    // The year always has four digits, so times outside years 1 to 9999 are clamped to the nearest
    // end. -1 must round down to the last second of 1969, not towards zero.
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "19700101T000000Z"},
        {-1, "19691231T235959Z"},
        {951782400, "20000229T000000Z"},  // leap day
        {1782820900, "20260630T120140Z"},
        {4102444799, "20991231T235959Z"},
        {253402300799, "99991231T235959Z"},
        {253402300800, "99991231T235959Z"},  // clamped
        {INT64_MAX, "99991231T235959Z"},
        {-62135596800, "00010101T000000Z"},
        {INT64_MIN, "00010101T000000Z"},
    };
    for (const auto& [t, text] : cases) EXPECT_EQ(FormatSignatureDate(t), text) << t;
}

TEST(MessageSignatureTest, DatagramTrailerMatchesTheIndependentVectors) {
    const auto& keys = GoldenVectors()["keys"];
    const std::string secret = Str(keys["secret"]);
    const std::string label = Str(keys["udpLabel"]);
    for (const auto& c : GoldenVectors()["udp"].GetArray()) {
        SCOPED_TRACE(Str(c["name"]));
        const auto payload = FromHex(Str(c["payloadHex"]));
        // The body length is an argument of its own, taken from the vector and not derived from
        // the payload size.
        const Md5Digest trailer = DatagramTrailer(payload, c["userId"].GetUint64(), c["bodyLength"].GetInt(), {secret, label});
        EXPECT_EQ(Hex(trailer), Str(c["trailerHex"]));
    }
}

TEST(MessageSignatureTest, ConfiguredSecretsHaveTheirFixedShapes) {
    const auto http = HttpSignatureKeys::Configured();
    const auto udp = DatagramSignatureKeys::Configured();
    EXPECT_EQ(http.secret.size(), 61u);
    EXPECT_EQ(http.secret, udp.secret) << "one secret for both kinds";
    EXPECT_EQ(http.label.size(), 14u);
    EXPECT_EQ(udp.label.size(), 13u);
    // Accepts printable ASCII without the space, that is '!' to '~'.
    for (char c : http.secret) EXPECT_TRUE(c > ' ' && c <= '~');
}

// Names are case-sensitive here, so "B" and "b" are separate entries. Setting "B" again replaces
// its value but keeps its first position, which is why five calls leave four entries.
TEST(HeaderMapTest, KeepsFirstSetOrderAndNullValues) {
    HeaderMap map;
    map.Set("B", "1");
    map.Set("a", "2");
    map.Set("B", "3");
    map.Set("b", std::nullopt);
    map.Set("E", "");
    ASSERT_EQ(map.Size(), 4u);
    std::vector<std::string> names;
    for (const HeaderEntry& e : map) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"B", "a", "b", "E"}));
    EXPECT_EQ(map.Get("B"), "3");
    EXPECT_EQ(map.Get("b"), "") << "null reads as empty";
    EXPECT_EQ(map.Get("missing"), "");
    // Get cannot tell null from empty; hasValue on the found entry can.
    EXPECT_FALSE(map.Find("b")->hasValue);

    std::string line;
    EXPECT_TRUE(FormatHeaderLine(*map.Find("B"), line));
    EXPECT_EQ(line, "B:3");
    // libcurl takes "Name;" as a header with an empty value, whereas "Name:" with nothing after it
    // would remove the header.
    EXPECT_TRUE(FormatHeaderLine(*map.Find("E"), line));
    EXPECT_EQ(line, "E;");
    EXPECT_FALSE(FormatHeaderLine(*map.Find("b"), line));
    // line still held "E;" from the previous call, so this shows that a refused entry also clears
    // the output.
    EXPECT_EQ(line, "");

    // A cleared map must be usable again, with the new entry first and nothing left of the old
    // ones.
    map.Clear();
    EXPECT_TRUE(map.Empty());
    map.Set("x", "y");
    EXPECT_EQ(map.Size(), 1u);
    EXPECT_EQ(map.begin()->name, "x");
}

}  // namespace
}  // namespace NetLib
