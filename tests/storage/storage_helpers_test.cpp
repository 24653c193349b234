// PathHelper, FileHelper, EncryptionHelper, PlayerPrefsT and the small building blocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/preference_store.h"
#include "storage/encryption_helper.h"
#include "storage/encryption_provider.h"
#include "storage/hash_provider.h"
#include "storage/ordered_string_map.h"
#include "storage/path_helper.h"
#include "storage/player_prefs.h"
#include "storage/utf16.h"
#include "storage_fixture.h"

namespace storagetest {
namespace {

namespace fs = std::filesystem;
using HelpersTest = StorageTest;

TEST_F(HelpersTest, WritableAndCdnPathsFollowThePersistentDataFolder) {
    // The writable path ends in a slash, so callers can append a file name directly.
    EXPECT_EQ(PathHelper::GetWritablePath(), Writable().string() + "/");
    EXPECT_EQ(PathHelper::GetCdnPath(), Writable().string() + "/cdn/");
}

TEST(PathHelperTest, GetExtensionOfTheLastSegment) {
    // Only a dot after the last slash counts, so "dir.d/file" has no extension. A lone final dot
    // gives nothing, while a leading dot makes the whole of ".bashrc" the extension.
    const std::pair<const char*, const char*> cases[] = {
        {"a/b/file.txt", ".txt"}, {"archive.tar.gz", ".gz"}, {"dir.d/file", ""}, {"file.", ""},
        {".bashrc", ".bashrc"},   {"noext", ""},             {"", ""},           {"a/b.c/", ""},
        {"Lua.bytes", ".bytes"},  {"http://h/x.png", ".png"},
    };
    for (const auto& [input, ext] : cases) EXPECT_EQ(PathHelper::GetExtension(input), ext) << input;
}

TEST_F(HelpersTest, RemoveFileReportsEachOutcome) {
    const fs::path file = dir / "victim";
    testsupport::WriteFile(file, "x");
    fs::create_directories(dir / "folder");
    struct Case {
        const char* path;
        bool removed;
        engine::LogType type;
        std::string line;
    };
    // Named strings are needed because the cases below keep only their c_str() pointers.
    const std::string filePath = file.string(), folder = (dir / "folder").string(), missing = (dir / "nope").string();
    // A folder is reported like a missing file. An empty line in the last case stands for success,
    // which logs nothing.
    const Case cases[] = {
        {nullptr, false, engine::LogType::Log, "file path is null"},
        {"", false, engine::LogType::Log, "file path is null"},
        {missing.c_str(), false, engine::LogType::Log, "file not exist"},
        {folder.c_str(), false, engine::LogType::Log, "file not exist"},
        {filePath.c_str(), true, engine::LogType::Log, ""},
    };
    for (const Case& c : cases) {
        logs.clear();
        // Streaming a null const char* is not allowed, so the null case prints a word instead.
        EXPECT_EQ(FileHelper::RemoveFile(c.path), c.removed) << (c.path ? c.path : "null");
        if (c.line.empty()) {
            EXPECT_TRUE(logs.empty());
        } else {
            ASSERT_EQ(logs.size(), 1u);
            EXPECT_EQ(logs[0], std::make_pair(c.type, c.line));
        }
    }
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(fs::exists(dir / "folder"));
}

TEST(EncryptionHelperTest, BytesAndStringsOfCodeUnits) {
    // Empty input gives no value rather than an empty vector, and the same holds in the other
    // direction below.
    EXPECT_FALSE(EncryptionHelper::String2BytesForEncryption("").has_value());
    EXPECT_EQ(*EncryptionHelper::String2BytesForEncryption("Az"), (std::vector<std::uint8_t>{'A', 'z'}));
    // "中" is U+4E2D: one code unit, low byte 0x2D. "😀" is two code units D83D DE00.
    EXPECT_EQ(*EncryptionHelper::String2BytesForEncryption("中😀"), (std::vector<std::uint8_t>{0x2D, 0x3D, 0x00}));
    EXPECT_FALSE(EncryptionHelper::Bytes2StringForEncryption({}).has_value());
    // Each byte becomes one code unit of the same number, then UTF-8: h takes 1 byte, U+00E9 takes
    // 2, NUL takes 1 and U+00FF takes 2. That makes 6, passed explicitly because of the NUL.
    EXPECT_EQ(*EncryptionHelper::Bytes2StringForEncryption({'h', 0xE9, 0x00, 0xFF}), std::string("h\xC3\xA9\0\xC3\xBF", 6));
    // The cast gives the null a pointer type, so this checks the const char* form and not the
    // string view one at the end.
    EXPECT_TRUE(EncryptionHelper::IsNullOrEmpty(static_cast<const char*>(nullptr)));
    EXPECT_TRUE(EncryptionHelper::IsNullOrEmpty(""));
    EXPECT_FALSE(EncryptionHelper::IsNullOrEmpty("x"));
    EXPECT_TRUE(EncryptionHelper::IsNullOrEmpty(std::string_view()));
}

TEST(ProvidersTest, Md5AndXorBehaveAsDocumented) {
    MD5HashProvider md5;
    EXPECT_EQ(md5.GetHashLength(), 16);
    const Bytes abc = {'a', 'b', 'c'};
    // RFC 1321 test suite: MD5("abc") = 900150983cd24fb0d6963f7d28e17f72
    EXPECT_EQ(md5.ComputeHash(abc), (Bytes{0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0, 0xd6, 0x96, 0x3f, 0x7d,
                                           0x28, 0xe1, 0x7f, 0x72}));
    // Two empty hashes count as equal; otherwise both the length and every byte must agree.
    EXPECT_TRUE(md5.VerifyHash({}, {}));
    EXPECT_FALSE(md5.VerifyHash({1}, {1, 2}));
    EXPECT_FALSE(md5.VerifyHash({1, 2}, {1, 3}));
    EXPECT_TRUE(md5.VerifyHash({1, 2}, {1, 2}));

    XOREncryptionProvider xor_;
    EXPECT_EQ(XOREncryptionProvider::KeyLength(), 29);
    // 70 bytes run past the 29-byte key twice (29 and 58) and end partway through it, so the
    // wrap-around is covered: byte 29 uses key byte 0 again.
    Bytes data(70);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);
    Bytes enciphered = data;
    xor_.Encrypt(enciphered);
    for (std::size_t i = 0; i < data.size(); ++i) {
        ASSERT_EQ(enciphered[i], data[i] ^ xor_.GetKeyBytes()[i % 29]) << i;
    }
    // XOR with the same key bytes undoes itself, so Decrypt must restore the input exactly,
    // starting at key byte 0 again.
    xor_.Decrypt(enciphered);
    EXPECT_EQ(enciphered, data);
}

TEST_F(HelpersTest, PlayerPrefsForwardsToTheSharedStore) {
    using Vantio::PlayerPrefsT;
    PlayerPrefsT::SetInt("i", 7);
    PlayerPrefsT::SetFloat("f", 0.25f);
    PlayerPrefsT::SetString("s", "str");
    EXPECT_EQ(engine::PreferenceStore::Shared().GetInt("i"), 7);
    EXPECT_EQ(PlayerPrefsT::GetInt("i", 0), 7);
    // 0.25 has an exact binary form, so comparing floats with == is sound here.
    EXPECT_EQ(PlayerPrefsT::GetFloat("f", 0), 0.25f);
    EXPECT_EQ(PlayerPrefsT::GetString("s", ""), "str");
    // "i" holds an int, and reading it as a string gives the default, not "7".
    EXPECT_EQ(PlayerPrefsT::GetString("i", "dflt"), "dflt");
    EXPECT_TRUE(PlayerPrefsT::HasKey("s"));
    PlayerPrefsT::DeleteKey("s");
    EXPECT_FALSE(PlayerPrefsT::HasKey("s"));
    PlayerPrefsT::Save();
    // Opens the file separately, so the value must have been written by Save and not merely held
    // in the shared store.
    EXPECT_EQ(engine::PreferenceStore(Writable() / "prefs.json").GetInt("i"), 7);
    PlayerPrefsT::DeleteAll();
    EXPECT_FALSE(PlayerPrefsT::HasKey("i"));
}

TEST(OrderedStringMapTest, InsertionOrderOverwriteAndRemove) {
    OrderedStringMap map;
    map.Set("b", "1");
    map.Set("a", "2");
    // Overwriting "b" keeps it in first place. Removing "a" and setting it again further down puts
    // it last, which gives b, c, a.
    map.Set("b", "3");
    map.Set("c", "4");
    EXPECT_TRUE(map.Remove("a"));
    EXPECT_FALSE(map.Remove("a"));
    map.Set("a", "5");
    std::vector<std::pair<std::string, std::string>> entries(map.begin(), map.end());
    EXPECT_EQ(entries, (std::vector<std::pair<std::string, std::string>>{{"b", "3"}, {"c", "4"}, {"a", "5"}}));
    OrderedStringMap copy = map;
    OrderedStringMap moved = std::move(copy);
    EXPECT_EQ(moved, map);
    // Changing the moved-to map must leave the source of the copy alone: the original still finds
    // "3".
    moved.Set("b", "changed");
    EXPECT_EQ(*map.Find("b"), "3");
    EXPECT_EQ(*moved.Find("b"), "changed");
    EXPECT_EQ(moved.Find("zz"), nullptr);
}

TEST(Utf16Test, InvalidSequencesBecomeReplacementCharacters) {
    using storage_text::Utf16ToUtf8;
    using storage_text::Utf8ToUtf16;
    // The emoji lies above U+FFFF and needs a surrogate pair, so three characters become four code
    // units.
    EXPECT_EQ(Utf8ToUtf16("a中😀"), (std::u16string{u'a', 0x4E2D, 0xD83D, 0xDE00}));
    EXPECT_EQ(Utf8ToUtf16("\xFF"), u"\uFFFD");
    EXPECT_EQ(Utf8ToUtf16("\xE4\xB8"), u"\uFFFD") << "a cut sequence is one replacement";
    EXPECT_EQ(Utf8ToUtf16("\xE4\xB8x"), u"\uFFFDx");
    // After ED a second byte of A0 is not allowed, so no valid sequence has begun and each of the
    // three bytes is replaced by itself.
    EXPECT_EQ(Utf8ToUtf16("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD") << "encoded surrogates are not valid UTF-8";
    EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD") << "overlong forms are not valid";
    EXPECT_EQ(Utf16ToUtf8(std::u16string{0xD83D}), "\xEF\xBF\xBD") << "a lone surrogate";
    EXPECT_EQ(Utf16ToUtf8(std::u16string{0xD83D, 0xDE00, u'x'}), "😀x");
    EXPECT_EQ(Utf16ToUtf8(std::u16string{0xD83D, u'x'}), "\xEF\xBF\xBDx") << "the character after a lone surrogate stays";
    EXPECT_EQ(Utf16ToUtf8(std::u16string{0xDE00, 0xD83D, 0xDE00}), "\xEF\xBF\xBD😀") << "a lone low surrogate";
    // F0 9F 98 is a valid start lacking its fourth byte and gives one replacement. E4 then begins
    // a new character and must not be swallowed.
    EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x98\xE4\xB8\xAD"), u"\uFFFD中") << "a cut sequence before a new lead";
}

}  // namespace
}  // namespace storagetest
