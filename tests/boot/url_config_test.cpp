/*
 * Checks the tables that map nine channel keys to lists of base URLs, and the rules that decide
 * which table is used. The environment name picks the hosts and the UDP port: production, staging
 * or a numbered test server, with the name for the test table read from the SelectedServer
 * preference. A loopback override, set by ports or loaded from a file, replaces the production and
 * the test table alike until it is cleared. Preferences, the override and the collected errors are
 * shared state, so loops over cases reset what they use before each case.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boot/url_config_content.h"
#include "boot/url_config_initializer.h"
#include "boot_fixture.h"
#include "build_settings_values.h"
#include "support/temp_dir.h"

namespace boottest {
namespace {

using Urls = std::vector<std::string>;
using UrlConfigTest = BootTest;

// The order matters: it is compared with the content class's own key list and with GetKeys, which
// reports keys in this order.
const std::vector<std::string> ALL_KEYS = {"BL-UDP", "BL", "S3", "SO", "DA", "AC", "OP", "HT", "RS"};

// Takes a braced list because a host setting may expand to several comma-separated literals, which
// then become one https URL each, in the same order.
Urls Https(std::initializer_list<const char*> hosts) {
    Urls out;
    for (const char* h : hosts) out.push_back(std::string("https://") + h);
    return out;
}

TEST(UrlConfigContentTest, NineKeysStartEmptyAndNoOtherKeyExists) {
    UrlConfigContent table;
    EXPECT_EQ(std::vector<std::string>(UrlConfigContent::keys.begin(), UrlConfigContent::keys.end()), ALL_KEYS);
    EXPECT_TRUE(table.GetKeys().empty());
    EXPECT_FALSE(table.IsAllSet());
    // A known key that is not set reads as an empty list; only a key outside the nine is an error.
    for (const std::string& key : ALL_KEYS) EXPECT_TRUE(table[key].empty()) << key;

    // Keys match exactly: other case, a trailing space or an empty name are all unknown.
    for (const char* bad : {"bl", "XX", "", "BL "}) {
        // A try block is used because the message is checked too, and it must quote the key as
        // given.
        try {
            (void)table[bad];
            ADD_FAILURE() << "read of " << bad << " did not fail";
        } catch (const UrlConfigKeyNotFound& e) {
            EXPECT_EQ(std::string(e.what()), "Key '" + std::string(bad) + "' not found in URL configuration.");
        }
        EXPECT_THROW(table.Set(bad, {"https://x"}), UrlConfigKeyNotFound);
        // Find is the lookup that does not throw: it answers null where indexing and Set raise the
        // exception.
        EXPECT_EQ(table.Find(bad), nullptr);
    }
    table.Set("DA", {"https://a"});
    table.Set("BL-UDP", {"udp://b:1"});
    EXPECT_EQ(table.GetKeys(), (std::vector<std::string>{"BL-UDP", "DA"})) << "in key order, not set order";
    // The table holds all nine entries even when only two are set, and the rejected Set calls
    // added none.
    EXPECT_EQ(table.config().size(), 9u);
}

// Comparing addresses shows that both calls return the same object, so callers may hold the
// reference instead of copying the table.
TEST_F(UrlConfigTest, ProductionTableHasThreeFailoverHostsPerHttpsChannel) {
    const UrlConfigContent& online = UrlConfigInitializer::UrlConfigOnline();
    EXPECT_EQ(&online, &UrlConfigInitializer::UrlConfigOnline()) << "built once";
    EXPECT_TRUE(online.IsAllSet());
    EXPECT_EQ(online.GetKeys(), ALL_KEYS);
    // HT has the same hosts as S3, and RS the same as BL, so a change to one of those settings
    // moves two channels.
    const std::pair<const char*, Urls> expected[] = {
        {"BL-UDP", {std::string("udp://") + HARBEL_URL_PROD_UDP_HOST + ":7755"}},
        {"BL", Https({HARBEL_URL_PROD_BL_HOSTS})},
        {"S3", Https({HARBEL_URL_PROD_S3_HOSTS})},
        {"SO", Https({HARBEL_URL_PROD_SO_HOSTS})},
        {"DA", Https({HARBEL_URL_PROD_DA_HOSTS})},
        {"AC", Https({HARBEL_URL_PROD_AC_HOSTS})},
        {"OP", Https({HARBEL_URL_PROD_OP_HOSTS})},
        {"HT", Https({HARBEL_URL_PROD_S3_HOSTS})},
        {"RS", Https({HARBEL_URL_PROD_BL_HOSTS})},
    };
    for (const auto& [key, urls] : expected) {
        EXPECT_EQ(online[key], urls) << key;
        if (std::string(key) != "BL-UDP") {
            EXPECT_EQ(online[key].size(), 3u) << key;
            // Base URLs carry no trailing slash, a rule the override file has to follow as well.
            for (const std::string& u : online[key]) EXPECT_NE(u.back(), '/') << u;
        }
    }
    // The committed test hosts, so a slip in the settings file shows here.
    EXPECT_EQ(online["BL"], (Urls{"https://api.tamo.example", "https://api.tamo-alt.example",
                                  "https://api.tamo-backup.example"}));
    EXPECT_EQ(online["BL-UDP"], Urls{"udp://udp.tamo.example:7755"});
}

// Only the UDP address differs from production. Names without a port of their own use 7755. The
// last case has a number as its third field but still counts as staging, so it gets 7755 and not
// 3609.
TEST_F(UrlConfigTest, StagingEnvironmentsUseProductionHttpsAndTheirUdpPort) {
    const std::pair<const char*, const char*> cases[] = {
        {"OS_staging", "7756"},     {"staging_plus_1", "7757"}, {"staging_plus_2", "7758"},
        {"staging_plus_3", "7759"}, {"staging", "7755"},        {"eu-staging-9", "7755"},
    };
    const UrlConfigContent& online = UrlConfigInitializer::UrlConfigOnline();
    for (const auto& [env, port] : cases) {
        SCOPED_TRACE(env);
        const UrlConfigContent table = UrlConfigInitializer::BuildForEnvironment(env);
        EXPECT_TRUE(table.IsAllSet());
        EXPECT_EQ(table["BL-UDP"], Urls{std::string("udp://") + HARBEL_URL_STAGING_UDP_HOST + ":" + port});
        for (const std::string& key : ALL_KEYS) {
            if (key != "BL-UDP") {
                EXPECT_EQ(table[key], online[key]) << key;
            }
        }
    }
}

// The port is 3600 plus the third dash-separated field, read as decimal: 07 gives 3607 and 12
// gives 3612. Further fields do not change the port.
TEST_F(UrlConfigTest, TestEnvironmentsGetTheirOwnHostsAndTheNumberedPort) {
    const std::pair<const char*, const char*> cases[] = {
        {"tamo-test-01", "3601"}, {"tamo-test-07", "3607"}, {"tamo-test-12", "3612"}, {"x-y-0", "3600"},
        {"tamo-test-3-extra", "3603"},
    };
    for (const auto& [env, port] : cases) {
        SCOPED_TRACE(env);
        const UrlConfigContent table = UrlConfigInitializer::BuildForEnvironment(env);
        // The whole environment name goes into the host, including parts the port ignores, such as
        // -extra.
        const std::string host = std::string(env) + HARBEL_URL_TEST_DOMAIN_SUFFIX;
        EXPECT_TRUE(table.IsAllSet());
        EXPECT_EQ(table["BL-UDP"], Urls{"udp://" + host + ":" + port});
        EXPECT_EQ(table["BL"], Urls{"https://" + host});
        EXPECT_EQ(table["S3"], Https({HARBEL_URL_TEST_HOTFIX_HOST}));
        EXPECT_EQ(table["SO"], Https({HARBEL_URL_TEST_SIGNIN_HOST}));
        EXPECT_EQ(table["DA"], Https({HARBEL_URL_TEST_DATA_HOST}));
        // AC has no test host and keeps the production list; RS and HT follow BL and S3 as they do
        // in production.
        EXPECT_EQ(table["AC"], UrlConfigInitializer::UrlConfigOnline()["AC"]);
        EXPECT_EQ(table["OP"], Https({HARBEL_URL_TEST_CONTROL_HOST}));
        EXPECT_EQ(table["RS"], table["BL"]);
        EXPECT_EQ(table["HT"], table["S3"]);
    }
    EXPECT_EQ(UrlConfigInitializer::BuildForEnvironment("tamo-test-01")["BL"],
              Urls{"https://tamo-test-01.test.tamo.example"});
}

// A name that cannot be used falls back to tamo-test-01 with one logged error, while an absent
// preference falls back silently. For 99999 the port would be 3600 + 99999 = 103599, above 65535.
// The name becomes part of a host, so characters that could end or alter the host are refused.
TEST_F(UrlConfigTest, SelectedServerChoosesTheEnvironmentAndBadNamesAreIgnored) {
    struct Case {
        const char* stored;  // null: no preference
        const char* env;
        bool logsError;
    };
    const Case cases[] = {
        {nullptr, "tamo-test-01", false},
        {"tamo-test-05", "tamo-test-05", false},
        {"staging_plus_2", "staging_plus_2", false},
        {"tamo-test", "tamo-test-01", true},           // no third field
        {"tamo-test-xx", "tamo-test-01", true},        // not a number
        {"tamo-test-+1", "tamo-test-01", true},        // sign is not a digit
        {"tamo-test-99999", "tamo-test-01", true},     // port beyond 65535
        {"", "tamo-test-01", true},
        {"evil.example/x?-test-01", "tamo-test-01", true},  // would change the host
        {"a b-test-01", "tamo-test-01", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(none)");
        Prefs().DeleteAll();
        errors.clear();
        // A null case leaves the preference absent, which differs from storing an empty string:
        // the latter is a bad name and logs an error.
        if (c.stored) Prefs().SetString("SelectedServer", c.stored);
        EXPECT_EQ(UrlConfigInitializer::GetTestEnv(), c.env);
        // Counted before the table is built, because building it reads the preference again and
        // may log once more.
        EXPECT_EQ(errors.size(), c.logsError ? 1u : 0u);
        const UrlConfigContent table = UrlConfigInitializer::InitTestOffline();  // never throws
        EXPECT_TRUE(table.IsAllSet());
    }
    Prefs().DeleteAll();
    Prefs().SetInt("SelectedServer", 5);  // a value of the wrong type is no name either
    EXPECT_EQ(UrlConfigInitializer::GetTestEnv(), "tamo-test-01");
}

// The first table is a value of its own, so it still ends in 3602 after the selection moves on to
// 3603. Caching the test table the way the production one is cached would break this.
TEST_F(UrlConfigTest, TestTablesAreBuiltAnewSoAChangedSelectionTakesEffect) {
    Prefs().SetString("SelectedServer", "tamo-test-02");
    const UrlConfigContent first = UrlConfigInitializer::InitTestOffline();
    Prefs().SetString("SelectedServer", "tamo-test-03");
    const UrlConfigContent second = UrlConfigInitializer::InitTestOffline();
    EXPECT_EQ(first["BL-UDP"][0].substr(first["BL-UDP"][0].size() - 4), "3602");
    EXPECT_EQ(second["BL-UDP"][0].substr(second["BL-UDP"][0].size() - 4), "3603");
}

// The first port serves the HTTP channels, the second the UDP one. The override also wins over the
// production table, although that table is built once.
TEST_F(UrlConfigTest, LoopbackOverridePointsEveryChannelAtTheLocalServers) {
    ASSERT_TRUE(UrlConfigInitializer::SetLoopbackOverride(8080, 7755));
    EXPECT_TRUE(UrlConfigInitializer::HasOverride());
    for (const UrlConfigContent& table : {UrlConfigInitializer::UrlConfigOnline(), UrlConfigInitializer::InitTestOffline()}) {
        EXPECT_TRUE(table.IsAllSet());
        EXPECT_EQ(table["BL-UDP"], Urls{"udp://127.0.0.1:7755"});
        for (const std::string& key : ALL_KEYS) {
            if (key != "BL-UDP") {
                EXPECT_EQ(table[key], Urls{"http://127.0.0.1:8080"}) << key;
            }
        }
    }
    // Clearing must bring the real production hosts back, so the override may not write into the
    // table that is kept.
    UrlConfigInitializer::ClearOverride();
    EXPECT_FALSE(UrlConfigInitializer::HasOverride());
    EXPECT_EQ(UrlConfigInitializer::UrlConfigOnline()["BL-UDP"],
              Urls{std::string("udp://") + HARBEL_URL_PROD_UDP_HOST + ":7755"});
}

TEST_F(UrlConfigTest, OverrideFileAcceptsLoopbackOnly) {
    struct Case {
        const char* name;
        const char* json;
        bool accepted;
    };
    const Case cases[] = {
        {"shorthand", R"({"http":"http://127.0.0.1:9000","udp":"udp://127.0.0.1:9001"})", true},
        {"per channel", R"({"http":"http://localhost:9000","udp":"udp://[::1]:9001","S3":["http://127.0.0.2:9002/cdn","https://127.0.0.1:9003"]})", true},
        {"missing udp", R"({"http":"http://127.0.0.1:9000"})", false},
        {"remote host", R"({"http":"http://example.com:9000","udp":"udp://127.0.0.1:9001"})", false},
        {"lookalike host", R"({"http":"http://127.0.0.1.example.com","udp":"udp://127.0.0.1:9001"})", false},
        {"userinfo", R"({"http":"http://evil@127.0.0.1:9000","udp":"udp://127.0.0.1:9001"})", false},
        {"udp without port", R"({"http":"http://127.0.0.1:9000","udp":"udp://127.0.0.1"})", false},
        {"bad scheme", R"({"http":"ftp://127.0.0.1:9000","udp":"udp://127.0.0.1:9001"})", false},
        {"http on the udp channel", R"({"http":"http://127.0.0.1:9000","udp":"http://127.0.0.1:9001"})", false},
        {"port out of range", R"({"http":"http://127.0.0.1:70000","udp":"udp://127.0.0.1:9001"})", false},
        {"trailing slash", R"({"http":"http://127.0.0.1:9000/","udp":"udp://127.0.0.1:9001"})", false},
        {"query", R"({"http":"http://127.0.0.1:9000/a?b","udp":"udp://127.0.0.1:9001"})", false},
        {"unknown member", R"({"http":"http://127.0.0.1:9000","udp":"udp://127.0.0.1:9001","XX":["http://127.0.0.1"]})", false},
        {"not an array", R"({"http":"http://127.0.0.1:9000","udp":"udp://127.0.0.1:9001","BL":"http://127.0.0.1"})", false},
        {"not json", R"({"http":)", false},
    };
    testsupport::TempDir files;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, an override accepted in an earlier case would make HasOverride true for a
        // rejected file.
        UrlConfigInitializer::ClearOverride();
        errors.clear();
        const auto path = files / (std::string(c.name) + ".json");
        testsupport::WriteFile(path, c.json);
        EXPECT_EQ(UrlConfigInitializer::LoadOverrideFile(path), c.accepted);
        EXPECT_EQ(UrlConfigInitializer::HasOverride(), c.accepted);
        // A rejected file logs exactly one error, however it fails, and an accepted one logs none.
        EXPECT_EQ(errors.size(), c.accepted ? 0u : 1u);
    }
    EXPECT_FALSE(UrlConfigInitializer::LoadOverrideFile(files / "missing.json"));
    // Loaded again because the later cases cleared it.
    ASSERT_TRUE(UrlConfigInitializer::LoadOverrideFile(files / "per channel.json"));
    EXPECT_EQ(UrlConfigInitializer::UrlConfigOnline()["S3"],
              (Urls{"http://127.0.0.2:9002/cdn", "https://127.0.0.1:9003"}));
    // HT is not named in the file, so it takes the http shorthand. It does not follow the S3 list
    // here, although the built tables give both the same hosts.
    EXPECT_EQ(UrlConfigInitializer::UrlConfigOnline()["HT"], Urls{"http://localhost:9000"});
}

// A new environment or channel must leave no key empty. BuildProduction is called directly here,
// not through the table that is kept.
TEST_F(UrlConfigTest, EveryTableBuiltHereIsComplete) {
    for (const char* env : {"tamo-test-01", "tamo-test-99", "OS_staging", "staging_plus_3"}) {
        EXPECT_TRUE(UrlConfigInitializer::BuildForEnvironment(env).IsAllSet()) << env;
    }
    EXPECT_TRUE(UrlConfigInitializer::BuildProduction().IsAllSet());
}

}  // namespace
}  // namespace boottest
