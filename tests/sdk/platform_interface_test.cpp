/*
 * Pins down what the base PlatformInterface answers when no platform build overrides it, and how
 * its single instance is made, replaced and forgotten. Tests put values into engine::Device or the
 * static hooks of PlatformInterface, then read them back through Instance(). That state is shared
 * by the whole process, so the fixture clears it around each of its tests, and a factory or query
 * has to be installed before the call that relies on it. The last test needs no fixture and checks
 * the table of Harbel channels: codes, name lookup, order and uniqueness.
 */
#include "sdk/platform_interface.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "platform/engine/device.h"
#include "sdk/channels.h"
#include "util/singleton_registry.h"

namespace Vantio {
namespace {

using Harbel::Channels;

class PlatformInterfaceTest : public ::testing::Test {
protected:
    // The device values, the instance, the factory and the query outlive a test, so each is put
    // back here. With no factory installed, the next Instance() call builds the plain base class,
    // and with no query IsNotificationsEnabled answers false.
    void SetUp() override {
        engine::Device::ResetForTests();
        PlatformInterface::SetInstanceForTests(nullptr);
        PlatformInterface::SetFactory(nullptr);
        PlatformInterface::SetNotificationsEnabledQuery(nullptr);
    }
    // Resetting afterwards matters too: some tests install lambdas that capture their own locals
    // by reference, and these must not stay behind once the test body has ended.
    void TearDown() override { SetUp(); }
};

TEST_F(PlatformInterfaceTest, BaseAnswersEveryOperationAsDocumented) {
    engine::Device::SetDeviceModel("Desk 1");
    engine::Device::SetOperatingSystem("Linux 6.1 Debian GNU/Linux 12");
    engine::Device::SetDeviceUniqueIdentifier("0123456789abcdef0123456789abcdef01234567");
    engine::Device::SetApplicationIdentifier("com.harbel.tamo");
    PlatformInterface& p = PlatformInterface::Instance();
    using Answer = std::variant<bool, int, std::int64_t, std::string>;
    // Comparing variants compares the held type before the value, so a row also fixes the return
    // type: an int answer of 0 would not equal std::int64_t{0}.
    struct Case {
        const char* operation;
        std::function<Answer()> call;
        Answer expected;
    };
    // The expected values spell out their type because it selects the alternative: a bare 0 would
    // be held as an int and not match a 64-bit answer. The same identifier set above comes back as
    // both vendor ID and Android device ID.
    const Case cases[] = {
        {"IsSystemIOS", [&] { return Answer(p.IsSystemIOS()); }, false},
        {"IsSystemAndroid", [&] { return Answer(p.IsSystemAndroid()); }, false},
        {"GetChannel", [&] { return Answer(p.GetChannel()); }, 60},
        {"GetLocale", [&] { return Answer(p.GetLocale()); }, std::string("zh_CN")},
        {"GetCountry", [&] { return Answer(p.GetCountry()); }, std::string("CN")},
        {"GetMCC", [&] { return Answer(p.GetMCC()); }, std::string()},
        {"GetMNC", [&] { return Answer(p.GetMNC()); }, std::string()},
        {"GetVendorID", [&] { return Answer(p.GetVendorID()); }, std::string("0123456789abcdef0123456789abcdef01234567")},
        {"GetVendorIDFromKeychain", [&] { return Answer(p.GetVendorIDFromKeychain()); }, std::string()},
        {"GetDeviceModel", [&] { return Answer(p.GetDeviceModel()); }, std::string("Desk 1")},
        {"GetOSName", [&] { return Answer(p.GetOSName()); }, std::string("Linux 6.1 Debian GNU/Linux 12")},
        {"GetOSVersion", [&] { return Answer(p.GetOSVersion()); }, std::string("Linux 6.1 Debian GNU/Linux 12")},
        {"GetPackageName", [&] { return Answer(p.GetPackageName()); }, std::string("com.harbel.tamo")},
        {"GetAdvertisingIdentifier", [&] { return Answer(p.GetAdvertisingIdentifier()); }, std::string()},
        {"GetIMEI", [&] { return Answer(p.GetIMEI()); }, std::string()},
        {"GetAndroidDeviceID", [&] { return Answer(p.GetAndroidDeviceID()); },
         std::string("0123456789abcdef0123456789abcdef01234567")},
        {"GetMacAddress", [&] { return Answer(p.GetMacAddress()); }, std::string()},
        {"HasNotch", [&] { return Answer(p.HasNotch()); }, false},
        {"GetCurrentLanguage", [&] { return Answer(p.GetCurrentLanguage()); }, std::string("zh_CN")},
        {"GetFcmToken", [&] { return Answer(p.GetFcmToken()); }, std::string()},
        {"GetDeeplinkUri", [&] { return Answer(p.GetDeeplinkUri()); }, std::string()},
        {"IsAppInstalled", [&] { return Answer(p.IsAppInstalled("com.other")); }, false},
        {"GetMemoryUsed", [&] { return Answer(p.GetMemoryUsed()); }, std::int64_t{0}},
        {"GetRemainingDiskSpaceInBytes", [&] { return Answer(p.GetRemainingDiskSpaceInBytes()); }, std::int64_t{0}},
        {"GetTotalDiskSpaceInBytes", [&] { return Answer(p.GetTotalDiskSpaceInBytes()); }, std::int64_t{0}},
        {"GetAppDataSize", [&] { return Answer(p.GetAppDataSize()); }, std::int64_t{0}},
        {"GetLogFlag", [&] { return Answer(p.GetLogFlag()); }, true},
        {"IsNotificationsEnabled", [&] { return Answer(p.IsNotificationsEnabled()); }, false},
        {"CanVibrate", [&] { return Answer(p.CanVibrate()); }, false},
    };
    // The lambdas run only here, and EXPECT lets the loop go on, so one run reports every wrong
    // operation by name.
    for (const Case& c : cases) EXPECT_EQ(c.call(), c.expected) << c.operation;
    // The operations that do nothing in the base build must not fail.
    p.OpenAppSettings();
    p.LaunchReviewFLow();
    p.PopupAppUpdate("id", "lrid");
}

TEST_F(PlatformInterfaceTest, OnTheMachineOsNameAndVersionAreTheSameCleanText) {
    // No device values are set in this test, so after the fixture's reset the answers are the
    // engine's own for the machine running it.
    PlatformInterface& p = PlatformInterface::Instance();
    EXPECT_EQ(p.GetOSName(), p.GetOSVersion());
    for (const std::string& text : {p.GetOSName(), p.GetDeviceModel(), p.GetVendorID()}) {
        EXPECT_FALSE(text.empty());
        // Bytes below 0x20 are control characters, such as a line feed (0x0A). Without the cast, a
        // UTF-8 byte such as 0xE9 would be negative where char is signed and fail the check.
        for (char c : text) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << text;
    }
}

TEST_F(PlatformInterfaceTest, RequestAttPermissionCallsBackWithOneBeforeReturning) {
    int status = -1;
    bool returned = false;
    // The callback writes to locals by reference and so relies on running inside the call. A late
    // call would find returned already true, and status would still be -1 at the check below.
    PlatformInterface::Instance().RequestATTPermission([&](int s) {
        EXPECT_FALSE(returned);
        status = s;
    });
    returned = true;
    EXPECT_EQ(status, 1);
    PlatformInterface::Instance().RequestATTPermission(nullptr);  // no callback: nothing to call
}

TEST_F(PlatformInterfaceTest, GenerateUuidGivesDistinctRandomVersion4Identifiers) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string id = PlatformInterface::Instance().GenerateUUID();
        // Stops the test on a wrong length, since the checks below index up to position 35.
        ASSERT_EQ(id.size(), 36u) << id;
        for (std::size_t k = 0; k < id.size(); ++k) {
            // Groups of 8, 4, 4, 4 and 12 hex digits put the dashes here: 32 digits plus 4 dashes
            // make 36.
            if (k == 8 || k == 13 || k == 18 || k == 23) {
                ASSERT_EQ(id[k], '-') << id;
            } else {
                ASSERT_TRUE((id[k] >= '0' && id[k] <= '9') || (id[k] >= 'a' && id[k] <= 'f')) << id;
            }
        }
        // Position 14 opens the third group and carries the version.
        EXPECT_EQ(id[14], '4') << id;
        // Position 19 opens the fourth group; its top two bits are fixed at binary 10, which
        // leaves 8, 9, a or b.
        EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
        EXPECT_TRUE(seen.insert(id).second) << "repeated " << id;
    }
}

TEST_F(PlatformInterfaceTest, ClipboardVibrationAndUrlsGoThroughTheEngine) {
    PlatformInterface& p = PlatformInterface::Instance();
    p.SetString2Clipboard("invite code 42");
    EXPECT_EQ(engine::Device::clipboardText(), "invite code 42");
    EXPECT_EQ(p.GetStringFromClipboard(), "invite code 42");
    p.Vibrate(2);
    p.Vibrate(7);
    // Counts calls, not the argument: Vibrate(2) and Vibrate(7) give 2, not 9.
    EXPECT_EQ(engine::Device::vibrationCount(), 2);
    p.OpenURL("https://example.com/support");
    EXPECT_EQ(engine::Device::openedUrls(), std::vector<std::string>{"https://example.com/support"});
}

TEST_F(PlatformInterfaceTest, CpuTimeIsSecondsSinceTheEpochInUtc) {
    const std::int64_t before = static_cast<std::int64_t>(std::time(nullptr));
    const std::int64_t t = PlatformInterface::Instance().GetCpuTime();
    const std::int64_t after = static_cast<std::int64_t>(std::time(nullptr));
    // The call is bracketed by two clock readings. Equality is allowed because whole seconds are
    // compared and all three readings usually fall within the same one.
    EXPECT_GE(t, before);
    EXPECT_LE(t, after);
}

TEST_F(PlatformInterfaceTest, NotificationsAnswerComesFromTheNotificationManagerQuery) {
    bool enabled = true;
    PlatformInterface::SetNotificationsEnabledQuery([&] { return enabled; });
    EXPECT_TRUE(PlatformInterface::Instance().IsNotificationsEnabled());
    // Changing the captured variable alone changes the next answer, so the query is asked on each
    // call and its result is not cached.
    enabled = false;
    EXPECT_FALSE(PlatformInterface::Instance().IsNotificationsEnabled());
}

TEST_F(PlatformInterfaceTest, InstanceIsCreatedOnceByTheInstalledFactory) {
    struct Android : PlatformInterface {
        bool IsSystemAndroid() override { return true; }
    };
    int made = 0;
    // Counts how often an instance is built: two Instance() calls share one object, so made must
    // end at 1.
    PlatformInterface::SetFactory([&] {
        ++made;
        return std::make_unique<Android>();
    });
    PlatformInterface& a = PlatformInterface::Instance();
    PlatformInterface& b = PlatformInterface::Instance();
    EXPECT_EQ(&a, &b);
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(a.IsSystemAndroid());
    EXPECT_EQ(a.GetChannel(), 60) << "operations it does not override keep the base answers";
    // Drops the instance, so a and b must not be used after this point. Clearing the factory
    // before the next Instance() call makes that call build the base class, which answers false.
    SingletonRegistry::ResetAllForTests();
    PlatformInterface::SetFactory(nullptr);
    EXPECT_FALSE(PlatformInterface::Instance().IsSystemAndroid()) << "the test reset forgets the instance";
}

TEST(ChannelsTest, MembersHaveTheirCodes) {
    // The codes are written out as numbers, so renumbering one of these channels fails here.
    const std::pair<Channels, int> cases[] = {
        {Channels::MINIGAME_ALIPAY_Android, 3}, {Channels::APPSTORE, 4},
        {Channels::HUAWEI, 28},                {Channels::GOOGLEPLAY, 60},
        {Channels::IOS_GLOBAL, 61},            {Channels::HBP, 100},
        {Channels::OHOS, 185},                 {Channels::HUAWEI_INTOUCH, 500},
        {Channels::AMAZON, 501},               {Channels::FLEXION, 512},
        {Channels::HONOR_DEMO, 700},           {Channels::ZTETEST, 900},
        {Channels::ANZHI91, 910},              {Channels::LANGANG_DOUYIN, 925},
        {Channels::OPPO91, 25091},             {Channels::VIVO91, 29091},
        {Channels::DEBUG_ANDROID_CHINA, 600001}, {Channels::DEBUG_IOS_ABROAD, 600004},
        {Channels::INTERNAL_TEST_904, 904},    {Channels::INTERNAL_TEST_999, 999},
    };
    for (const auto& [channel, code] : cases) EXPECT_EQ(static_cast<int>(channel), code) << Harbel::ToString(channel);
    EXPECT_STREQ(Harbel::ToString(Channels::GOOGLEPLAY), "GOOGLEPLAY");
    // 2 belongs to no channel; the answer is a null pointer, not an empty string, so callers have
    // to check it before using it as text.
    EXPECT_EQ(Harbel::ToString(static_cast<Channels>(2)), nullptr);
    EXPECT_EQ(Harbel::ChannelFromName("AMAZON"), Channels::AMAZON);
    // Lookup is case-sensitive, and a miss is an empty optional.
    EXPECT_FALSE(Harbel::ChannelFromName("amazon").has_value());

    // 170 named codes plus the four internal test channels, unique and in ascending order.
    const auto all = Harbel::AllChannels();
    EXPECT_EQ(all.size(), 174u);
    std::set<std::string> names;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (i > 0) {
            // A strict less-than over neighbours proves both the order and that no code repeats;
            // the guard keeps the first round from reading before the start.
            EXPECT_LT(all[i - 1].channel, all[i].channel);
        }
        // The order of the codes says nothing about the names, so their uniqueness needs its own
        // set.
        EXPECT_TRUE(names.insert(all[i].name).second) << all[i].name;
    }
}

}  // namespace
}  // namespace Vantio
