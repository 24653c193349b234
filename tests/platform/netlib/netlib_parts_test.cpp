// The library's small parts on their own: URL pieces, channels, input checks.
#include <gtest/gtest.h>

#include "platform/netlib/channel_table.h"
#include "platform/netlib/text.h"
#include "platform/netlib/url.h"

namespace netlib {
namespace {

TEST(NetlibUrlTest, AuthorityOfHttpUrls) {
    struct Case {
        const char* url;
        bool ok;
        const char* host;
        int port;
    };
    // Accepted hosts come back in lower case, without user name, password or brackets, and a
    // missing port is filled in from the scheme: 80 for http, 443 for https. Ports 0 and 70000 are
    // out of range, and an empty host or an empty port after the colon is refused.
    const Case cases[] = {
        {"http://Example.COM/x", true, "example.com", 80},
        {"https://user:pw@api.test:8443/p?q", true, "api.test", 8443},
        {"https://[::1]:9/", true, "::1", 9},
        {"https://[::1]/", true, "::1", 443},
        {"http://h:0/", false, "", 0},
        {"http://h:70000/", false, "", 0},
        {"http://:80/", false, "", 0},
        {"no-scheme/x", false, "", 0},
        {"http://h:/", false, "", 0},
    };
    for (const auto& c : cases) {
        const auto a = ParseAuthority(c.url);
        ASSERT_EQ(a.has_value(), c.ok) << c.url;
        // A refused URL yields no value, so its host and port must not be read.
        if (!c.ok) continue;
        EXPECT_EQ(a->host, c.host) << c.url;
        EXPECT_EQ(a->port, c.port) << c.url;
    }
}

TEST(NetlibUrlTest, UdpEndpointsNeedHostAndPort) {
    const auto v4 = ParseUdpUrl("udp://127.0.0.1:9000");
    ASSERT_TRUE(v4);
    EXPECT_EQ(v4->host, "127.0.0.1");
    EXPECT_EQ(v4->port, 9000);
    EXPECT_EQ(v4->key, "127.0.0.1:9000");
    const auto v6 = ParseUdpUrl("UDP://[::1]:53");
    ASSERT_TRUE(v6);
    EXPECT_EQ(v6->host, "::1");
    // The key is the lower-case host and port without the scheme. An IPv6 host loses its brackets
    // in the host field but gets them back here, so that the port stays apart from the address.
    EXPECT_EQ(v6->key, "[::1]:53");
    EXPECT_EQ(ParseUdpUrl("udp://Gate.Example:1")->key, "gate.example:1");
    // Each entry breaks one rule: no port, no host, wrong scheme, port above 65535, unclosed
    // bracket, space in the host.
    for (const char* bad : {"udp://host", "udp://:5", "http://h:5", "udp://h:99999", "udp://[::1", "udp://a b:5"}) {
        EXPECT_FALSE(ParseUdpUrl(bad)) << bad;
    }
}

// A key matches when the URL ends right after it or goes on with "/" or "?", or when the key
// itself ends in a slash. Plain prefix comparison would also accept longer host names and other
// ports.
TEST(NetlibUrlTest, ChannelKeysMatchAtBoundaries) {
    EXPECT_TRUE(UrlHasPrefixKey("https://a.com", "https://a.com"));
    EXPECT_TRUE(UrlHasPrefixKey("https://a.com/x", "https://a.com"));
    EXPECT_TRUE(UrlHasPrefixKey("https://a.com?x", "https://a.com"));
    EXPECT_TRUE(UrlHasPrefixKey("https://a.com/x", "https://a.com/"));
    EXPECT_FALSE(UrlHasPrefixKey("https://a.com.evil.org/x", "https://a.com"));
    EXPECT_FALSE(UrlHasPrefixKey("https://a.com:8443/x", "https://a.com"));
    EXPECT_FALSE(UrlHasPrefixKey("https://a.co", "https://a.com"));
    // An empty key is a prefix of every text, yet it must match nothing.
    EXPECT_FALSE(UrlHasPrefixKey("https://a.com", ""));
}

TEST(NetlibChannelTest, LongestKeyWinsAndAttemptsRotate) {
    ChannelTable table;
    ASSERT_TRUE(table.Load("https://a", {"https://h1", "https://h2", "https://h3"}));
    ASSERT_TRUE(table.Load("https://a/api", {"https://api1"}));
    // Both hosts are unusable, one empty and one with a line break. With none left, the load fails
    // and no channel is created.
    EXPECT_FALSE(table.Load("https://empty", {"", "bad\nhost"}));
    EXPECT_EQ(table.Find("https://empty"), nullptr);
    // Both keys fit this URL, and the longer one is chosen although it was loaded second.
    auto ch = table.Match("https://a/api/v1");
    ASSERT_TRUE(ch);
    EXPECT_EQ(ch->key, "https://a/api");
    ch = table.Match("https://a/other");
    ASSERT_TRUE(ch);
    // The host index is the sum of the last two arguments modulo the number of hosts: 1+0 gives
    // h2, 1+1 gives h3, and 1+2 wraps round to h1. Path and query are carried over unchanged.
    EXPECT_EQ(ChannelTable::AttemptUrl(*ch, "https://a/other?q=1", 1, 0), "https://h2/other?q=1");
    EXPECT_EQ(ChannelTable::AttemptUrl(*ch, "https://a/other", 1, 1), "https://h3/other");
    EXPECT_EQ(ChannelTable::AttemptUrl(*ch, "https://a/other", 1, 2), "https://h1/other");
    // Reloading replaces the hosts.
    ASSERT_TRUE(table.Load("https://a", {"https://only"}));
    EXPECT_EQ(table.Find("https://a")->hosts, std::vector<std::string>{"https://only"});
}

TEST(NetlibChannelTest, SlashesBetweenHostAndRestAreNeitherLostNorDoubled) {
    ChannelTable table;
    ASSERT_TRUE(table.Load("https://k/", {"https://b", "https://c/"}));
    auto ch = table.Find("https://k/");
    EXPECT_EQ(ChannelTable::AttemptUrl(*ch, "https://k/x", 0, 0), "https://b/x");
    EXPECT_EQ(ChannelTable::AttemptUrl(*ch, "https://k/x", 0, 1), "https://c/x");
    ASSERT_TRUE(table.Load("https://m", {"https://d/"}));
    EXPECT_EQ(ChannelTable::AttemptUrl(*table.Find("https://m"), "https://m/y", 0, 0), "https://d/y");
}

TEST(NetlibChannelTest, UdpEndpointsKnowTheirChannels) {
    ChannelTable table;
    ASSERT_TRUE(table.Load("udp://gw:1", {"udp://10.0.0.1:5000", "udp://10.0.0.2:5000"}));
    ASSERT_TRUE(table.Load("udp://alt:1", {"udp://10.0.0.2:5000"}));
    // The lookup goes by host and port without the scheme. An endpoint may belong to several
    // channels, so the result is a list, and it is empty when nobody uses the endpoint.
    const auto both = table.ChannelsWithEndpoint("10.0.0.2:5000");
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0]->key, "udp://gw:1") << "load order";
    EXPECT_TRUE(table.ChannelsWithEndpoint("10.0.0.3:5000").empty());
}

TEST(NetlibTextTest, HeaderLinesAndTokens) {
    // A bare colon or semicolon after the name is enough, and a tab is allowed inside the value.
    for (const char* good : {"A: b", "A:", "A;", "X-Tab: a\tb", "Name:value"}) {
        EXPECT_TRUE(text::IsValidHeaderLine(good)) << good;
    }
    // Line breaks are refused even at the end, since they would end this header and begin another
    // line. Empty names, spaces within a name and other control characters fail too.
    for (const char* bad : {"", ": v", "; v", "A b: c", "A: b\r\n", "A: b\nC: d", "A: \x01", "NoSeparator"}) {
        EXPECT_FALSE(text::IsValidHeaderLine(bad)) << bad;
    }
    EXPECT_EQ(text::HeaderName(" Token : x"), "Token");
    EXPECT_TRUE(text::IsToken("PATCH"));
    EXPECT_FALSE(text::IsToken("GE T"));
    // Ranges are written without the "bytes=" unit, and the last one may be left open.
    EXPECT_TRUE(text::IsValidRange("0-99,200-"));
    EXPECT_FALSE(text::IsValidRange("bytes=0-1"));
    std::string json;
    text::AppendJsonString(json, "a\"b\\c\n\t\x01");
    EXPECT_EQ(json, "\"a\\\"b\\\\c\\n\\t\\u0001\"");
}

}  // namespace
}  // namespace netlib
