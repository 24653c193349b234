/*
 * Tests the engine's folder settings, its whole-file reads and writes, and the facts it reports
 * about the device. Paths and Device keep their state for the whole process, so the fixtures reset
 * them around the tests. File operations run on the real file system below a temporary folder. The
 * device tests mostly set a value and read it back, while a few read the machine they run on and
 * check only the form of the result.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/atomic_file.h"
#include "platform/engine/device.h"
#include "platform/engine/paths.h"
#include "support/temp_dir.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

class PathsTest : public ::testing::Test {
protected:
    // Runs before dir is destroyed, so Paths lets go of the folder while it still exists.
    void TearDown() override { Paths::ResetForTests(); }
    TempDir dir;
};

TEST_F(PathsTest, ConfiguredFoldersAreAbsoluteWithoutTrailingSeparatorAndWritableOnesExist) {
    // The slash after "p" matters: as filesystem paths "p/" and "p" are not equal, so the check
    // below fails unless the separator is removed.
    Paths::Configure({.persistentData = dir / "p/", .data = dir / "d", .temporaryCache = dir / "t"});
    EXPECT_EQ(Paths::PersistentDataPath(), dir / "p");
    EXPECT_EQ(Paths::DataPath(), dir / "d");
    EXPECT_EQ(Paths::StreamingAssetsPath(), dir / "d" / "StreamingAssets") << "follows the data folder by default";
    EXPECT_EQ(Paths::TemporaryCachePath(), dir / "t");
    EXPECT_TRUE(fs::is_directory(dir / "p"));
    EXPECT_TRUE(fs::is_directory(dir / "t"));
    EXPECT_FALSE(fs::exists(dir / "d")) << "read-only folders are not created";

    Paths::SetStreamingAssetsPath(dir / "sa");
    EXPECT_EQ(Paths::StreamingAssetsPath(), dir / "sa");
    Paths::Configure({.data = dir / "other"});  // fields not given keep their value
    EXPECT_EQ(Paths::PersistentDataPath(), dir / "p");
    EXPECT_EQ(Paths::DataPath(), dir / "other");
    // The ".." is resolved although nothing here creates "x", and the stored path is simply dir /
    // "q".
    Paths::SetPersistentDataPath(dir / "x" / ".." / "q");
    EXPECT_EQ(Paths::PersistentDataPath(), dir / "q");
}

TEST_F(PathsTest, DefaultsLieBelowTheCurrentDirectory) {
    // The current directory belongs to the whole process, so it is put back at the end. Only
    // EXPECT checks are used in between; a failing ASSERT would return early and leave later tests
    // in the wrong folder.
    const fs::path saved = fs::current_path();
    fs::current_path(dir.path());
    // Reset after the change of directory, so that the defaults are worked out from the new one.
    Paths::ResetForTests();
    EXPECT_EQ(Paths::PersistentDataPath(), dir / "persistent");
    EXPECT_EQ(Paths::DataPath(), dir / "data");
    EXPECT_EQ(Paths::StreamingAssetsPath(), dir / "data" / "StreamingAssets");
    EXPECT_EQ(Paths::TemporaryCachePath(), dir / "cache");
    fs::current_path(saved);
}

TEST(AtomicFileTest, WritesReadsAndReportsFailuresWithoutTouchingTheTarget) {
    TempDir dir;
    // "sub" does not exist yet, so the write also has to create the parent folder.
    const fs::path target = dir / "sub" / "file.bin";
    // The length is given because the constructor would otherwise stop at the zero byte and keep
    // only "a". The bytes also include 0xff, which is not valid UTF-8, to show that content is not
    // treated as text.
    const std::string bytes("a\0b\xff", 4);
    std::string error;
    ASSERT_TRUE(WriteFileAtomic(target, bytes, &error)) << error;
    std::string read;
    EXPECT_EQ(ReadWholeFile(target, read), ReadFileResult::Ok);
    EXPECT_EQ(read, bytes);
    EXPECT_FALSE(fs::exists(target.string() + ".tmp"));
    EXPECT_EQ(ReadWholeFile(dir / "missing", read), ReadFileResult::Missing);
    // The string still held the bytes of the earlier read, so a missing file must clear it.
    EXPECT_TRUE(read.empty());
    // A folder exists but cannot be read as a file, which must be told apart from a missing file.
    EXPECT_EQ(ReadWholeFile(dir.path(), read, &error), ReadFileResult::Failed);
    EXPECT_FALSE(error.empty());

    // A temporary path that cannot be created: the write fails, the old content stays.
    error.clear();
    // Parent folders are made for the target but not for a temporary path given by the caller. The
    // write therefore fails on opening the temporary file, before the target is touched.
    EXPECT_FALSE(WriteFileAtomic(target, "new", &error, dir / "no" / "such" / "dir" / "x.tmp"));
    EXPECT_NE(error.find("open"), std::string::npos) << error;
    EXPECT_EQ(testsupport::ReadFile(target), bytes);
}

TEST_F(PathsTest, AFileKeptAsideTakesTheNextFreeNameAndNeverReplacesAnother) {
    const fs::path target = dir / "prefs.json";
    EXPECT_TRUE(KeepFileAside(target).empty()) << "nothing to move";
    testsupport::WriteFile(target, "first");
    EXPECT_EQ(KeepFileAside(target), fs::path(target.string() + ".aside-1"));
    EXPECT_FALSE(fs::exists(target));
    testsupport::WriteFile(target, "second");
    // ".aside-1" is taken by the first file, so the second gets number 2 and both contents
    // survive.
    EXPECT_EQ(KeepFileAside(target), fs::path(target.string() + ".aside-2"));
    EXPECT_EQ(testsupport::ReadFile(target.string() + ".aside-1"), "first");
    EXPECT_EQ(testsupport::ReadFile(target.string() + ".aside-2"), "second");
}

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override { Device::ResetForTests(); }
    void TearDown() override { Device::ResetForTests(); }
};

TEST_F(DeviceTest, FactsAreSettableForTests) {
    // The numeric values are checked on purpose: 0 for not reachable and 1 for a carrier network,
    // so reordering the enum fails here.
    Device::SetInternetReachability(NetworkReachability::ReachableViaCarrierDataNetwork);
    EXPECT_EQ(static_cast<int>(Device::internetReachability()), 1);
    Device::SetInternetReachability(NetworkReachability::NotReachable);
    EXPECT_EQ(static_cast<int>(Device::internetReachability()), 0);

    Device::SetScreenSize(1080, 2400);
    EXPECT_EQ(Device::screenWidth(), 1080);
    EXPECT_EQ(Device::screenHeight(), 2400);
    EXPECT_EQ(Device::safeArea(), (Rect{0, 0, 1080, 2400})) << "no safe area set: the whole screen";
    Device::SetSafeArea({0, 80, 1080, 2250});
    EXPECT_EQ(Device::safeArea(), (Rect{0, 80, 1080, 2250}));
    // Clearing returns to the fallback, which is the whole screen at its current size.
    Device::ClearSafeArea();
    EXPECT_EQ(Device::safeArea(), (Rect{0, 0, 1080, 2400}));
    Device::SetCutouts({{500, 0, 80, 80}});
    ASSERT_EQ(Device::cutouts().size(), 1u);

    Device::SetSystemLanguage(SystemLanguage::Korean);
    EXPECT_EQ(Device::systemLanguage(), SystemLanguage::Korean);
    EXPECT_STREQ(ToString(Device::systemLanguage()), "Korean");

    Device::SetDeviceModel("Pixel 9");
    Device::SetOperatingSystem("Android OS 15");
    Device::SetDeviceUniqueIdentifier("abc");
    Device::SetApplicationVersion("1.45.1");
    Device::SetApplicationIdentifier("com.example.game.amazon");
    EXPECT_EQ(Device::deviceModel(), "Pixel 9");
    EXPECT_EQ(Device::operatingSystem(), "Android OS 15");
    EXPECT_EQ(Device::deviceUniqueIdentifier(), "abc");
    EXPECT_EQ(Device::applicationVersion(), "1.45.1");
    EXPECT_EQ(Device::applicationIdentifier(), "com.example.game.amazon");
}

TEST_F(DeviceTest, MachineFactsAreCleanAndTheIdentifierIsStablePerApplication) {
    // The text must not contain characters that CleanDeviceText drops. The cast keeps UTF-8 bytes
    // from 0x80 up from turning negative where char is signed, which would make them look like
    // control characters.
    for (const std::string& text : {Device::deviceModel(), Device::operatingSystem()}) {
        EXPECT_FALSE(text.empty());
        for (char c : text) {
            EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '#' || c == '(' || c == ')')
                << "'" << text << "'";
        }
    }
    const std::string id = Device::deviceUniqueIdentifier();
    EXPECT_EQ(id.size(), 40u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    EXPECT_EQ(Device::deviceUniqueIdentifier(), id);
    // Only a machine with a readable, non-empty machine-id file is held to giving each application
    // its own identifier; elsewhere this part is skipped.
    if (!testsupport::ReadFile("/etc/machine-id").empty()) {
        Device::SetApplicationIdentifier("com.other.app");
        EXPECT_NE(Device::deviceUniqueIdentifier(), id) << "the identifier is specific to the application";
    }
}

TEST_F(DeviceTest, SystemLanguageFromLocaleNames) {
    struct Case {
        const char* locale;
        SystemLanguage language;
    };
    // The encoding after "." and the modifier after "@" do not affect the result, and "_" and "-"
    // both work as separators. For Chinese the region decides the script, while "zh" alone stays
    // general. "C" and "POSIX" count as English, but an empty name is unknown.
    const Case cases[] = {
        {"zh_CN.UTF-8", SystemLanguage::ChineseSimplified}, {"zh_SG", SystemLanguage::ChineseSimplified},
        {"zh_TW.Big5", SystemLanguage::ChineseTraditional}, {"zh_HK", SystemLanguage::ChineseTraditional},
        {"zh-Hant-TW", SystemLanguage::ChineseTraditional}, {"zh", SystemLanguage::Chinese},
        {"fr_FR.UTF-8", SystemLanguage::French},            {"de_DE@euro", SystemLanguage::German},
        {"pt_BR", SystemLanguage::Portuguese},              {"ja_JP", SystemLanguage::Japanese},
        {"ko", SystemLanguage::Korean},                     {"en_US.UTF-8", SystemLanguage::English},
        {"C", SystemLanguage::English},                     {"POSIX", SystemLanguage::English},
        {"nb_NO", SystemLanguage::Norwegian},               {"xx_YY", SystemLanguage::Unknown},
        {"", SystemLanguage::Unknown},
    };
    for (const Case& c : cases) EXPECT_EQ(SystemLanguageFromLocale(c.locale), c.language) << c.locale;
}

TEST_F(DeviceTest, ClipboardVibrationAndUrlsGoThroughTheEngine) {
    Device::SetClipboardText("copied");
    EXPECT_EQ(Device::clipboardText(), "copied");
    Device::Vibrate();
    Device::Vibrate();
    EXPECT_EQ(Device::vibrationCount(), 2);
    Device::OpenURL("https://example.com/a;rm -rf /");
    ASSERT_EQ(Device::openedUrls().size(), 1u);
    // Without a handler the URL is recorded exactly as given, with its semicolon and spaces.
    EXPECT_EQ(Device::openedUrls()[0], "https://example.com/a;rm -rf /");
    std::vector<std::string> handled;
    // Once set, the handler receives the URL instead of the record, so openedUrls stays at one
    // entry. It refers to a local vector and must not be called after the test body ends.
    Device::SetUrlHandler([&](const std::string& url) { handled.push_back(url); });
    Device::OpenURL("mailto:x@example.com");
    EXPECT_EQ(handled, std::vector<std::string>{"mailto:x@example.com"});
    EXPECT_EQ(Device::openedUrls().size(), 1u);
}

TEST(DeviceTextTest, CleanDeviceTextDropsControlCharactersAndHeaderSeparators) {
    EXPECT_EQ(CleanDeviceText("Debian GNU/Linux 12 (bookworm)\n"), "Debian GNU/Linux 12 bookworm");
    // Dropped characters separate words like a space does, and a run of them with spaces gives a
    // single space; the ends are trimmed. The space after \x7f also ends the escape, since a "c"
    // directly behind it would be read as another hex digit.
    EXPECT_EQ(CleanDeviceText("  a\r\n#b\t\x7f c  "), "a b c");
    EXPECT_EQ(CleanDeviceText(""), "");
    // Bytes from 0x80 up are kept, so UTF-8 text comes through whole.
    EXPECT_EQ(CleanDeviceText("中文"), "中文");
}

}  // namespace
}  // namespace engine
