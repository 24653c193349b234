/*
 * Checks the client's build constants, its version and channel queries, the remembered hot-update
 * folder and the header text that describes the client. The values under test are static, so the
 * tests steer them through shared state: the version override, the preference store and the
 * installed platform instance. The folder travels as one preference record, "packaged
 * version#folder#user id", which the setter writes and the getter checks, and rewrites when it no
 * longer applies. The header tests install a platform first and then compare the whole generated
 * string.
 */
#include "boot/project_config.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "boot_fixture.h"
#include "build_settings_values.h"

namespace boottest {
namespace {

using ProjectConfigTest = BootTest;

TEST_F(ProjectConfigTest, BuildConstantsComeFromTheBuildSettings) {
    EXPECT_EQ(ProjectConfig::IS_TEST_MODE, HARBEL_IS_TEST_MODE != 0);
    // EXPECT_STREQ compares characters; EXPECT_EQ on two C strings would compare their addresses.
    EXPECT_STREQ(ProjectConfig::PROJECT_ID, "tamo");
    EXPECT_STREQ(ProjectConfig::GAME_TOKEN, HARBEL_GAME_TOKEN);
    EXPECT_EQ(std::string(ProjectConfig::GAME_TOKEN).size(), 6u);
    EXPECT_STREQ(ProjectConfig::CLIENT_INPACK_VERSION, HARBEL_CLIENT_INPACK_VERSION);
    EXPECT_STREQ(ProjectConfig::FORCE_TEST_SERVER, HARBEL_FORCE_TEST_SERVER_NAME);
    EXPECT_STREQ(ProjectConfig::FORCE_TEST_SCHEMA, "None");
    EXPECT_EQ(ProjectConfig::BUILD_TIME, HARBEL_BUILD_TIME);
    EXPECT_EQ(ProjectConfig::BUILD_NUMBER, HARBEL_BUILD_NUMBER);
    EXPECT_EQ(ProjectConfig::COMMIT_SHA, HARBEL_COMMIT_SHA);
    EXPECT_STREQ(ProjectConfig::NET_CLIENT_HEADER_KEY, "Game-Client");
    // These are names under which values are stored on the device. With a changed name, an
    // installed client would no longer find its remembered folder or user id.
    EXPECT_STREQ(ProjectConfig::RemoteHotfixFolderKey, "RemoteHotfixFolder");
    EXPECT_STREQ(ProjectConfig::UserIdKey, "UserIdForHost");
    EXPECT_STREQ(ProjectConfig::UUIDKey, "UUIDForHost");
    // The committed test values.
    EXPECT_STREQ(HARBEL_CLIENT_INPACK_VERSION, "1.45.1");
    EXPECT_FALSE(HARBEL_FORCE_TEST_SERVER);
}

TEST_F(ProjectConfigTest, ClientCodeVersionOverride) {
    EXPECT_EQ(ProjectConfig::CLIENT_CODE_VERSION(), ProjectConfig::CLIENT_INPACK_VERSION);
    ProjectConfig::SetCLIENT_CODE_VERSION("1.45.9");
    EXPECT_EQ(ProjectConfig::CLIENT_CODE_VERSION(), "1.45.9");
    ProjectConfig::SetCLIENT_CODE_VERSION("");  // what the hot-update restart does
    EXPECT_EQ(ProjectConfig::CLIENT_CODE_VERSION(), ProjectConfig::CLIENT_INPACK_VERSION);
}

// The flag is flipped between two calls with no reset, so the platform has to be asked at each
// call and the answer not cached.
TEST_F(ProjectConfigTest, LogFlagComesFromThePlatform) {
    EXPECT_TRUE(ProjectConfig::IS_LOG_ENABLED());
    platform->logFlag = false;
    EXPECT_FALSE(ProjectConfig::IS_LOG_ENABLED());
}

TEST_F(ProjectConfigTest, AbroadChannels) {
    // 501 is abroad and 502 is not, so the channels are matched one by one and not as an open
    // range.
    const std::pair<int, bool> cases[] = {{60, true}, {61, true}, {501, true}, {28, false}, {0, false}, {502, false}};
    for (const auto& [channel, abroad] : cases) {
        platform->channel = channel;
        EXPECT_EQ(ProjectConfig::IsAbroadVersion(), abroad) << channel;
    }
}

// A record is kept when its packaged version is the current one, it has at least three fields, its
// folder is not empty, its id is a number and the users agree; an id of 0 on either side counts as
// agreeing. Otherwise the packaged version becomes the folder and the record is rewritten for the
// current user. For example, "1.45.1#1.45.7#1234" read by user 999 gives 1.45.1, stores
// "1.45.1#1.45.1#999" and reports 1.45.7 as the folder left behind.
TEST_F(ProjectConfigTest, RememberedHotfixFolderFollowsUserAndPackagedVersion) {
    const std::string P = ProjectConfig::CLIENT_INPACK_VERSION;
    struct Case {
        const char* name;
        const char* stored;  // null: no memory
        int currentUser;     // 0: none stored
        std::string folder;
        std::string storedAfter;
        std::string changedUserFolder;
        // A record from another packaged version, or with too few fields, is replaced silently. An
        // unreadable id or an empty folder also logs one error; 99999999999 belongs here because
        // it does not fit a 32-bit int.
        bool logsError;
    };
    const Case cases[] = {
        {"same user", "1.45.1#1.45.7#1234", 1234, "1.45.7", "1.45.1#1.45.7#1234", "", false},
        {"other user", "1.45.1#1.45.7#1234", 999, P, P + "#" + P + "#999", "1.45.7", false},
        {"no user stored", "1.45.1#1.45.7#0", 1234, "1.45.7", "1.45.1#1.45.7#0", "", false},
        {"no current user", "1.45.1#1.45.7#1234", 0, "1.45.7", "1.45.1#1.45.7#1234", "", false},
        {"app update", "1.44.0#1.45.7#1234", 1234, P, P + "#" + P + "#1234", "", false},
        {"nothing remembered", nullptr, 5, P, P + "#" + P + "#5", "", false},
        {"two fields", "1.45.1#1.45.7", 0, P, P + "#" + P + "#0", "", false},
        {"more fields", "1.45.1#1.45.7#1234#x", 1234, "1.45.7", "1.45.1#1.45.7#1234#x", "", false},
        {"user id not a number", "1.45.1#1.45.7#abc", 1234, P, P + "#" + P + "#1234", "", true},
        {"user id too large", "1.45.1#1.45.7#99999999999", 1234, P, P + "#" + P + "#1234", "", true},
        {"empty folder", "1.45.1##1234", 1234, P, P + "#" + P + "#1234", "", true},
    };
    // The stored examples spell out 1.45.1, so under another packaged version they would all look
    // like records from before an app update.
    if (P != "1.45.1") GTEST_SKIP() << "the examples assume the committed packaged version";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reading the folder can write a record back, so each case has to start from an empty
        // store.
        Prefs().DeleteAll();
        errors.clear();
        // This static keeps its value between calls. Without clearing it, the 1.45.7 set by the
        // "other user" case could show up in later ones.
        ProjectConfig::CHANGE_USER_LAST_HOTFIX_FOLDER.clear();
        if (c.stored) Prefs().SetString("RemoteHotfixFolder", c.stored);
        if (c.currentUser) Prefs().SetInt("UserIdForHost", c.currentUser);
        EXPECT_EQ(ProjectConfig::REMOTE_HOTFIX_FOLDER(), c.folder);
        EXPECT_EQ(Prefs().GetString("RemoteHotfixFolder"), c.storedAfter);
        EXPECT_EQ(ProjectConfig::CHANGE_USER_LAST_HOTFIX_FOLDER, c.changedUserFolder);
        EXPECT_EQ(errors.size(), c.logsError ? 1u : 0u);
    }
}

TEST_F(ProjectConfigTest, FolderSetterStoresWithPackagedVersionAndUserAndSaves) {
    Prefs().SetInt("UserIdForHost", 77);
    ProjectConfig::SetREMOTE_HOTFIX_FOLDER("1.45.3");
    const std::string expected = std::string(ProjectConfig::CLIENT_INPACK_VERSION) + "#1.45.3#77";
    EXPECT_EQ(Prefs().GetString("RemoteHotfixFolder"), expected);
    // A second store opened on the same file sees what was written to disk, not what the shared
    // store holds in memory.
    EXPECT_EQ(engine::PreferenceStore(Prefs().FilePath()).GetString("RemoteHotfixFolder"), expected)
        << "the setter saves the store";
    EXPECT_EQ(ProjectConfig::REMOTE_HOTFIX_FOLDER(), "1.45.3");

    ProjectConfig::SetREMOTE_HOTFIX_FOLDER("");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "REMOTE_HOTFIX_FOLDER can't be empty");
    EXPECT_EQ(Prefs().GetString("RemoteHotfixFolder"), expected) << "the memory stays as it was";
}

// Compares complete headers, since the receiver must find each field by its position between the #
// signs. The "abroad" word is fixed: it also appears for channel 28, which IsAbroadVersion does
// not count as abroad.
TEST_F(ProjectConfigTest, ClientHeaderMatchesTheFormat) {
    struct Case {
        const char* name;
        std::function<void(ScriptedPlatform&)> setup;
        const char* version;
        const char* header;
    };
    const Case cases[] = {
        {"android device", [](ScriptedPlatform&) {}, "1.45.1",
         "ver(1.0);game(tamo#C60#1.45.1#abroad);device(Android OS 13 / API-33#Pixel 7#stock#Android OS 13 / API-33);"
         "system(US#310260#en_US)"},
        {"no network codes, other channel",
         [](ScriptedPlatform& p) {
             // Without the two network codes their joined field is empty, but both # signs stay,
             // giving "CN##zh_CN".
             p.channel = 28;
             p.mcc.clear();
             p.mnc.clear();
             p.country = "CN";
             p.language = "zh_CN";
         },
         "1.45.9", "ver(1.0);game(tamo#C28#1.45.9#abroad);device(Android OS 13 / API-33#Pixel 7#stock#Android OS 13 / API-33);"
                   "system(CN##zh_CN)"},
        {"control characters dropped",
         [](ScriptedPlatform& p) {
             // A line break inside a header value would end the header line, so control characters
             // are removed and the rest kept: the model becomes "EvilX-Injected: 1" and "en\tUS"
             // becomes "enUS".
             p.model = "Evil\r\nX-Injected: 1";
             p.language = "en\tUS";
         },
         "1.45.1\n",
         "ver(1.0);game(tamo#C60#1.45.1#abroad);device(Android OS 13 / API-33#EvilX-Injected: 1#stock#Android OS 13 / "
         "API-33);system(US#310260#enUS)"},
        // The device group keeps its four fields whatever the first one is or ends with.
        {"empty OS name", [](ScriptedPlatform& p) { p.osName.clear(); }, "1.45.1",
         "ver(1.0);game(tamo#C60#1.45.1#abroad);device(#Pixel 7#stock#Android OS 13 / API-33);system(US#310260#en_US)"},
        {"OS name ending in a parenthesis", [](ScriptedPlatform& p) { p.osName = "Android ("; }, "1.45.1",
         "ver(1.0);game(tamo#C60#1.45.1#abroad);device(Android (#Pixel 7#stock#Android OS 13 / API-33);system(US#310260#en_US)"},
        {"empty model", [](ScriptedPlatform& p) { p.model.clear(); }, "1.45.1",
         "ver(1.0);game(tamo#C60#1.45.1#abroad);device(Android OS 13 / API-33##stock#Android OS 13 / API-33);system(US#310260#en_US)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own platform, so one case's changes do not reach the next. The setup
        // must run before the move, which leaves this pointer empty.
        auto scripted = std::make_unique<ScriptedPlatform>();
        c.setup(*scripted);
        Vantio::PlatformInterface::SetInstanceForTests(std::move(scripted));
        EXPECT_EQ(ProjectConfig::GenerateClientHeader(c.version), c.header);
    }
}

TEST_F(ProjectConfigTest, ClientHeaderOfTheBasePlatformUsesTheEngineFacts) {
    // With no scripted instance the base platform answers. It takes the system name and model from
    // engine::Device, and supplies channel 60, CN and zh_CN itself, with no network codes.
    Vantio::PlatformInterface::SetInstanceForTests(nullptr);
    engine::Device::SetOperatingSystem("Linux 6.1 Debian GNU/Linux 12");
    engine::Device::SetDeviceModel("Desk 1");
    EXPECT_EQ(ProjectConfig::GenerateClientHeader(ProjectConfig::CLIENT_CODE_VERSION()),
              "ver(1.0);game(tamo#C60#" + ProjectConfig::CLIENT_CODE_VERSION() +
                  "#abroad);device(Linux 6.1 Debian GNU/Linux 12#Desk 1#stock#Linux 6.1 Debian GNU/Linux 12);"
                  "system(CN##zh_CN)");
}

}  // namespace
}  // namespace boottest
