/*
 * Tests a container of named byte blocks: a 4-byte little-endian count, then for each entry a
 * 2-byte name length, the name, a 4-byte data length and the data. Add and Pack collect entries,
 * ToBytes and Save write them, and Unpack merges a pack into a map owned by the caller. Both
 * directions are held to bytes worked out by hand. The other tests cover repeated names, packs
 * without entries, and damaged input, which must leave the map as it was.
 */
#include "assets/file_pack.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "support/engine_fixture.h"
#include "support/temp_dir.h"

namespace {

using Bytes = FilePack::Bytes;

Bytes B(std::string_view s) { return {s.begin(), s.end()}; }

class FilePackTest : public testsupport::EngineTest {
protected:
    testsupport::TempDir dir_;
};

// Hand-worked: count 2; "Main" (4) -> "print(1)" (8); "café.lua" (9 UTF-8 bytes) -> 00 ff.
const std::uint8_t GOLDEN[] = {0x02, 0x00, 0x00, 0x00, 0x04, 0x00, 0x4d, 0x61, 0x69, 0x6e, 0x08, 0x00, 0x00,
                               0x00, 0x70, 0x72, 0x69, 0x6e, 0x74, 0x28, 0x31, 0x29, 0x09, 0x00, 0x63, 0x61,
                               0x66, 0xc3, 0xa9, 0x2e, 0x6c, 0x75, 0x61, 0x02, 0x00, 0x00, 0x00, 0x00, 0xff};

TEST_F(FilePackTest, GoldenBytesOfTwoEntriesAndRoundTrip) {
    FilePack pack;
    ASSERT_TRUE(pack.Add("Main", B("print(1)")));
    ASSERT_TRUE(pack.Add("caf\xc3\xa9.lua", Bytes{0x00, 0xff}));
    // The size is 39 bytes: 4 for the count, 2 + 4 + 4 + 8 for "Main", and 2 + 9 + 4 + 2 for the
    // second entry. Lengths count bytes, not characters, so the é adds two.
    EXPECT_EQ(pack.ToBytes(), Bytes(std::begin(GOLDEN), std::end(GOLDEN)));
    ASSERT_TRUE(pack.Save(dir_ / "Lua.bytes"));
    const std::string saved = testsupport::ReadFile(dir_ / "Lua.bytes");
    // Must stop the test on a mismatch, because the memcmp below reads sizeof GOLDEN bytes from
    // saved.
    ASSERT_EQ(saved.size(), sizeof GOLDEN);
    EXPECT_EQ(std::memcmp(saved.data(), GOLDEN, sizeof GOLDEN), 0);

    FilePack::FileMap map;
    ASSERT_TRUE(FilePack::Unpack(Bytes(std::begin(GOLDEN), std::end(GOLDEN)), map));
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at("Main"), B("print(1)"));
    EXPECT_EQ(map.at("caf\xc3\xa9.lua"), (Bytes{0x00, 0xff}));
}

TEST_F(FilePackTest, PackReadsFilesWithOrWithoutAlias) {
    testsupport::WriteFile(dir_ / "a.lua", "return 1");
    FilePack pack;
    ASSERT_TRUE(pack.Pack(dir_ / "a.lua", "a"));
    ASSERT_TRUE(pack.Pack(dir_ / "a.lua"));
    EXPECT_FALSE(pack.Pack(dir_ / "missing.lua", "m"));
    // The missing file added no entry, so only the two successful calls count.
    ASSERT_EQ(pack.files().size(), 2u);
    EXPECT_EQ(pack.files()[0].first, "a");
    // Without an alias, the path as it was given becomes the entry's name.
    EXPECT_EQ(pack.files()[1].first, (dir_ / "a.lua").string());
}

TEST_F(FilePackTest, LaterNamesWin) {
    FilePack first, second;
    first.Add("Main", B("v1"));
    first.Add("Only1", B("x"));
    second.Add("Main", B("v2"));
    FilePack::FileMap map;
    ASSERT_TRUE(FilePack::Unpack(first.ToBytes(), map));
    // Unpacking into a filled map overwrites the names it shares with the pack and keeps the rest,
    // so the order of the calls decides which version stays.
    ASSERT_TRUE(FilePack::Unpack(second.ToBytes(), map));
    EXPECT_EQ(map.at("Main"), B("v2"));
    EXPECT_EQ(map.at("Only1"), B("x"));
    // Within one pack the last entry of a name wins too.
    FilePack dup;
    dup.Add("k", B("1"));
    dup.Add("k", B("2"));
    FilePack::FileMap m2;
    ASSERT_TRUE(FilePack::Unpack(dup.ToBytes(), m2));
    EXPECT_EQ(m2.at("k"), B("2"));
}

TEST_F(FilePackTest, EmptyPacks) {
    FilePack empty;
    ASSERT_TRUE(empty.Save(dir_ / "empty.bytes"));
    // An empty pack is saved as no bytes at all, not as a count of 0; Unpack below accepts both
    // forms.
    EXPECT_EQ(std::filesystem::file_size(dir_ / "empty.bytes"), 0u);
    FilePack::FileMap map{{"keep", B("me")}};
    EXPECT_TRUE(FilePack::Unpack(Bytes{}, map));
    EXPECT_TRUE(FilePack::Unpack(Bytes{0, 0, 0, 0}, map));                    // count 0
    EXPECT_TRUE(FilePack::Unpack(Bytes{0xff, 0xff, 0xff, 0xff}, map));        // count -1
    EXPECT_EQ(map.size(), 1u);
}

TEST_F(FilePackTest, DamagedPacksFailClearlyAndLoseNothing) {
    struct Case {
        const char* what;
        Bytes bytes;
        const char* reason;
    };
    // Lengths and counts are signed, so 0xff 0xff reads as a name length of -1. In the "name
    // length cut" case the 4-byte name ends exactly at byte 10, which leaves nothing for the data
    // length. The huge values, 0x7fffffff, must be compared with what remains and not added to a
    // 32-bit position, where they would overflow.
    const Case cases[] = {
        {"1 byte", {1}, "shorter than its entry count"},
        {"3 bytes", {1, 0, 0}, "shorter than its entry count"},
        {"count without entries", {1, 0, 0, 0}, "exceeds the pack's size"},
        {"name length cut", {1, 0, 0, 0, 4, 0, 'a', 'b', 'c', 'd'}, "data length runs past the end"},
        {"negative name length", {1, 0, 0, 0, 0xff, 0xff, 0, 0, 0, 0}, "negative name length"},
        {"name past the end", {1, 0, 0, 0, 9, 0, 'a', 0, 0, 0}, "name runs past the end"},
        {"data past the end", {1, 0, 0, 0, 1, 0, 'a', 5, 0, 0, 0, 'x'}, "data runs past the end"},
        {"negative data length", {1, 0, 0, 0, 1, 0, 'a', 0xff, 0xff, 0xff, 0xff}, "negative data length"},
        {"huge data length", {1, 0, 0, 0, 1, 0, 'a', 0xff, 0xff, 0xff, 0x7f}, "data runs past the end"},
        {"trailing bytes", {1, 0, 0, 0, 1, 0, 'a', 0, 0, 0, 0, 'z'}, "after the last entry"},
        {"huge count", {0xff, 0xff, 0xff, 0x7f, 0, 0, 0, 0, 0, 0}, "exceeds the pack's size"},
        {"bytes after an empty count", {0, 0, 0, 0, 1}, "after an empty pack"},
    };
    for (const auto& c : cases) {
        // The entry is there beforehand so that a failed unpack can be seen to neither clear the
        // map nor add to it.
        FilePack::FileMap map{{"keep", B("me")}};
        std::string error;
        EXPECT_FALSE(FilePack::Unpack(c.bytes, map, &error)) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        ASSERT_EQ(map.size(), 1u) << c.what;
        EXPECT_EQ(map.at("keep"), B("me"));
    }
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "[File]FilePack unpack failed: pack damaged"));
}

TEST_F(FilePackTest, NamesThatCannotBeWrittenAreRefused) {
    FilePack pack;
    EXPECT_TRUE(pack.Add(std::string(32767, 'n'), B("ok")));
    // 32767 is the largest signed 16-bit length. 32768 would be read back as -32768, which Unpack
    // refuses as negative.
    EXPECT_FALSE(pack.Add(std::string(32768, 'n'), B("too long")));
    EXPECT_EQ(pack.files().size(), 1u);
    FilePack::FileMap map;
    ASSERT_TRUE(FilePack::Unpack(pack.ToBytes(), map));
    EXPECT_EQ(map.begin()->first.size(), 32767u);
}

TEST_F(FilePackTest, InvalidUtf8NamesAreDecodedWithReplacement) {
    const Bytes pack = {1, 0, 0, 0, 2, 0, 'a', 0xff, 0, 0, 0, 0};
    FilePack::FileMap map;
    ASSERT_TRUE(FilePack::Unpack(pack, map));
    // 0xff is not valid in UTF-8 and becomes U+FFFD, the bytes ef bf bd, so the 2-byte name in the
    // pack is 4 bytes long in the map.
    EXPECT_EQ(map.begin()->first, "a\xef\xbf\xbd");
}

}  // namespace
