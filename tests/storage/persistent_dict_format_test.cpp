// The dictionaries' file formats, byte for byte, and what damaged files do.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "build_settings_values.h"
#include "platform/engine/preference_store.h"
#include "storage/persistent_dict.h"
#include "storage_fixture.h"

namespace storagetest {
namespace {

namespace fs = std::filesystem;
using Entries = std::vector<std::pair<std::string, std::string>>;

// Gates the checks that need the encrypted hex fixtures, which hold text enciphered with this one
// key. In a build with another key the golden test falls back to bytes built with the build's own
// key, and the test of the older fixture is skipped.
const bool TEST_KEY = std::string(HARBEL_DICT_FIXED_KEY) == "!#%&*+,-./:<=>?[]^_{|}~()!%&*";

// The entries of the hex fixtures (see data/make_golden.py), in file order.
const Entries GOLDEN = {
    {"uuid", "0f8fad5b-d9cb-469f-a165-70867728950e"},
    {"名字", "玩家😀"},
    {"", ""},
    {"level", "12"},
    {"note", "line1\nline2 \"quoted\" \\ ✓"},
};

// Copies the pairs in the map's own iteration order, so comparing the result with an Entries list
// checks the order as well as the contents.
Entries EntriesOf(BasePersistentDict& dict) {
    Entries out;
    for (const auto& e : dict.GetDataDict()) out.push_back(e);
    return out;
}

// Writes the entries exactly as listed, without merging repeated keys, which lets a test build a
// file that holds the same key twice. An empty list gives just the four version bytes.
Bytes PlainFile(const Entries& entries) {
    Bytes out;
    AppendInt32LE(out, 1);
    for (const auto& [k, v] : entries) {
        AppendRecord(out, k);
        AppendRecord(out, v);
    }
    return out;
}

// Layout: 16 digest bytes, 4 version bytes, then the enciphered entry list, so the body starts at
// offset 20. The version is stored as given, but the body has the version 2 form whatever the
// number says.
Bytes EncryptedFile(const Entries& entries, std::int32_t version = 2) {
    Bytes list;
    for (const auto& [k, v] : entries) {
        AppendRecord(list, k);
        AppendRecord(list, v);
    }
    // The whole list is enciphered in one run, counts included, and the digest is then taken over
    // the enciphered bytes. The version lies outside the digest, so changing it alone leaves the
    // digest of the body intact.
    const Bytes body = XorWithKey(list);
    Bytes out = Md5(body);
    AppendInt32LE(out, version);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

using FormatTest = StorageTest;

TEST_F(FormatTest, HandWorkedPlainFileLoadsAndSavesByteForByte) {
    // {"a": "1", "": "", "键": "值✓"}: version 1, then key/value records (counts are UTF-8 bytes).
    const Bytes file = {0x01, 0x00, 0x00, 0x00,                                            //
                        0x01, 0x00, 0x00, 0x00, 'a', 0x01, 0x00, 0x00, 0x00, '1',          //
                        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,                    //
                        0x03, 0x00, 0x00, 0x00, 0xE9, 0x94, 0xAE,                          //
                        0x06, 0x00, 0x00, 0x00, 0xE5, 0x80, 0xBC, 0xE2, 0x9C, 0x93};
    WriteBytes("hand", file);
    auto dict = UnencryptedPersistentDict::Create("hand");
    EXPECT_EQ(EntriesOf(*dict), (Entries{{"a", "1"}, {"", ""}, {"键", "值✓"}}));
    // Without this removal the byte comparison below would also pass if Serialize wrote nothing,
    // because the hand-written file would still be there.
    fs::remove(DictPath("hand"));
    ASSERT_TRUE(dict->Serialize());
    EXPECT_EQ(ReadBytes("hand"), file);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(FormatTest, GoldenFilesLoadAndSaveByteForByte) {
    struct Case {
        const char* fixture;
        bool encrypted;
        Bytes independent;  // the same file built here from the format tables
    };
    const Case cases[] = {
        {"plain_v1.hex", false, PlainFile(GOLDEN)},
        {"encrypted_v2.hex", true, EncryptedFile(GOLDEN)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        const Bytes golden = ReadHexFixture(c.fixture);
        // The plain fixture does not depend on the key, so it is compared in every build.
        if (TEST_KEY || !c.encrypted) {
            EXPECT_EQ(golden, c.independent) << "fixture and table-built bytes disagree";
        }
        // Under another key the table-built bytes take the place of the encrypted fixture, so the
        // load and the save are still exercised; only the comparison with the stored fixture is
        // lost.
        const Bytes& file = (TEST_KEY || !c.encrypted) ? golden : c.independent;
        WriteBytes("golden", file);
        std::unique_ptr<BasePersistentDict> dict;
        if (c.encrypted) {
            dict = EncryptedPersistentDict::Create("golden");
        } else {
            dict = UnencryptedPersistentDict::Create("golden");
        }
        EXPECT_EQ(EntriesOf(*dict), GOLDEN);
        EXPECT_EQ(dict->Get("名字"), "玩家😀");
        fs::remove(DictPath("golden"));
        ASSERT_TRUE(dict->Serialize());
        EXPECT_EQ(ReadBytes("golden"), file) << "saving must reproduce the file";
        // The recorded number is the size of the whole file, with the 20 bytes of digest and
        // version, not of the body alone.
        if (c.encrypted) {
            EXPECT_EQ(engine::PreferenceStore::Shared().GetInt("golden"), static_cast<int>(file.size()))
                << "the saved length is recorded under the file name";
        }
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(FormatTest, OlderEncipheredFileWithNonAsciiTextLoadsAndIsUpgradedOnSave) {
    if (!TEST_KEY) GTEST_SKIP() << "the fixture was made with the committed test key";
    const Bytes older = ReadHexFixture("encrypted_older_v1.hex");
    WriteBytes("older", older);
    auto dict = EncryptedPersistentDict::Create("older");
    EXPECT_EQ(EntriesOf(*dict), GOLDEN);
    EXPECT_FALSE(dict->IsCracked());
    // This check has to come before Serialize, which replaces the file with the version 2 form.
    EXPECT_EQ(ReadBytes("older"), older) << "the load itself never rewrites the file";
    ASSERT_TRUE(dict->Serialize());
    EXPECT_EQ(ReadBytes("older"), ReadHexFixture("encrypted_v2.hex")) << "the save writes version 2";
    EXPECT_EQ(engine::PreferenceStore::Shared().GetInt("older"), static_cast<int>(ReadBytes("older").size()));
    // The second load reads the upgraded file against its newly recorded length; a length that did
    // not match would show up in the error check at the end.
    auto reloaded = EncryptedPersistentDict::Create("older");
    EXPECT_EQ(EntriesOf(*reloaded), GOLDEN);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(FormatTest, OlderFormatStringsAreDecipheredPerCodeUnitWithTheKeyRestartingForEachString) {
    // Built here: each string's UTF-16 units XORed with key[j mod 29], then UTF-8; the digest
    // covers the records' bytes without their counts.
    const std::string key = HARBEL_DICT_FIXED_KEY;
    // Here j starts at 0 in each call, which is what restarts the key for each string. With an
    // ASCII key the XOR changes only the low seven bits of a unit, so half of a surrogate pair
    // stays the same sort of half and the pair can still be joined below.
    auto older = [&](const std::u16string& s) {
        std::u16string mixed = s;
        for (std::size_t j = 0; j < mixed.size(); ++j) mixed[j] ^= static_cast<char16_t>(key[j % key.size()]);
        std::string utf8;
        for (std::size_t i = 0; i < mixed.size(); ++i) {
            char32_t cp = mixed[i];
            // Joins a surrogate pair and steps over its low half, so a high half must be followed
            // by a low one. For D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            if (cp >= 0xD800 && cp <= 0xDBFF) cp = 0x10000 + ((cp - 0xD800) << 10) + (mixed[++i] - 0xDC00);
            // The number of UTF-8 bytes follows from the code point after mixing, not from the
            // original character.
            if (cp < 0x80) {
                utf8 += static_cast<char>(cp);
            } else if (cp < 0x800) {
                utf8 += static_cast<char>(0xC0 | (cp >> 6));
                utf8 += static_cast<char>(0x80 | (cp & 0x3F));
            } else if (cp < 0x10000) {
                // Three-byte form: U+503C, for example, gives 0xE0 | 5, 0x80 | 0 and 0x80 | 0x3C,
                // which is E5 80 BC.
                utf8 += static_cast<char>(0xE0 | (cp >> 12));
                utf8 += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                utf8 += static_cast<char>(0x80 | (cp & 0x3F));
            } else {
                utf8 += static_cast<char>(0xF0 | (cp >> 18));
                utf8 += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
                utf8 += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                utf8 += static_cast<char>(0x80 | (cp & 0x3F));
            }
        }
        return utf8;
    };
    // Units 0 to 28 use the whole key, unit 29 starts again at key[0], and the last one, unit 39,
    // uses key[10].
    const std::u16string longKey(40, u'k');  // longer than the key: positions wrap at 29
    // Keys and values alternate, so these four strings make two entries.
    const std::vector<std::string> records = {older(u"金币"), older(u"9999"), older(longKey), older(u"Ünïcødé")};
    Bytes body, concatenated;
    for (const std::string& r : records) {
        // In this format the counts stay in clear and give the byte length of the mixed UTF-8
        // text, not its number of UTF-16 units.
        AppendRecord(body, r);
        concatenated.insert(concatenated.end(), r.begin(), r.end());
    }
    Bytes file = Md5(concatenated);
    AppendInt32LE(file, 0);  // any stored version below 2 is the older format
    file.insert(file.end(), body.begin(), body.end());
    WriteBytes("older0", file);
    auto dict = EncryptedPersistentDict::Create("older0");
    EXPECT_EQ(EntriesOf(*dict), (Entries{{"金币", "9999"}, {std::string(40, 'k'), "Ünïcødé"}}));
    EXPECT_TRUE(Errors().empty());
}

// --- Damaged files -----------------------------------------------------------------------------

enum class Outcome { Loaded, EmptyKept, PartialDeleted, EmptyDeleted, Cracked };

// One row of the table: a good file of the chosen kind is built from BASE, passed through damage,
// loaded, and compared with the remaining fields.
struct Corruption {
    const char* name;
    bool encrypted;
    // Takes the good file by value and returns the changed one, so a row cannot affect the bytes
    // another row starts from.
    std::function<Bytes(Bytes)> damage;
    Outcome outcome;
    Entries entries;         // what the map holds after the load
    const char* logPrefix;   // the error (or warning for *Kept) expected, empty: none
};

// Offsets that the table relies on, in the plain file of 40 bytes: "a" has its count at 4 and its
// text at 8, "1" its count at 9, "bb" at 14, "22" at 20, "ccc" at 26 and "333" at 33. In the
// enciphered file of 56 bytes the same list starts at 20 instead of 4, so each offset is 16
// higher. Changing these entries shifts the damage to other fields.
const Entries BASE = {{"a", "1"}, {"bb", "22"}, {"ccc", "333"}};

// Overwrites four bytes in little-endian order, so 0x7FFFFFFF becomes FF FF FF 7F. There is no
// bounds check: at + 4 must not exceed the size of b.
Bytes SetInt32(Bytes b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    return b;
}

// An enciphered file whose body is replaced and whose digest is made to match again, so that the
// fault is found by the parser, not by the digest check.
Bytes Redigest(Bytes file) {
    // The file must hold at least the 20 bytes of digest and version. With exactly 20 the body is
    // empty and the digest is that of no bytes, which is how the row with an empty body gets a
    // valid file.
    const Bytes body(file.begin() + 20, file.end());
    const Bytes digest = Md5(body);
    std::copy(digest.begin(), digest.end(), file.begin());
    return file;
}

// bodyOffset counts from the start of the entry list, not of the file: 10 is the count of "bb", at
// file offset 30.
Bytes XorBodyAt(Bytes file, std::size_t bodyOffset, std::uint32_t plainValue) {
    // Writes a 32-bit value into the plain entry list at bodyOffset (through the cipher).
    Bytes body(file.begin() + 20, file.end());
    // XOR undoes itself, so the same call first uncovers the list and then enciphers it again. It
    // has to run over the whole body, since the key position of a byte depends on its place in the
    // list.
    body = XorWithKey(body);
    body = SetInt32(body, bodyOffset, plainValue);
    body = XorWithKey(body);
    std::copy(body.begin(), body.end(), file.begin() + 20);
    return Redigest(file);
}

class CorruptionTest : public StorageTest, public ::testing::WithParamInterface<Corruption> {};

TEST_P(CorruptionTest, GivesTheDocumentedOutcomeAndLogLineAndNeverCrashes) {
    const Corruption& c = GetParam();
    const Bytes good = c.encrypted ? EncryptedFile(BASE) : PlainFile(BASE);
    const Bytes damaged = c.damage(good);
    WriteBytes("dict", damaged);
    std::unique_ptr<BasePersistentDict> dict;
    EncryptedPersistentDict* enc = nullptr;
    if (c.encrypted) {
        auto e = EncryptedPersistentDict::Create("dict");
        // IsCracked is called through the derived type, so the typed pointer is taken before
        // ownership moves to dict. It stays valid because dict keeps the object alive to the end
        // of the test.
        enc = e.get();
        dict = std::move(e);
    } else {
        dict = UnencryptedPersistentDict::Create("dict");
    }
    EXPECT_EQ(EntriesOf(*dict), c.entries);
    const bool kept = c.outcome == Outcome::Loaded || c.outcome == Outcome::EmptyKept;
    if (kept) {
        EXPECT_EQ(ReadBytes("dict"), damaged) << "the file must be left as it is";
    } else {
        EXPECT_FALSE(fs::exists(DictPath("dict"))) << "a damaged file is deleted";
    }
    if (enc) {
        EXPECT_EQ(enc->IsCracked(), c.outcome == Outcome::Cracked);
    }

    // A file that is skipped but kept is reported as a warning, while one that is deleted is
    // reported as an error.
    const std::vector<std::string> lines = c.outcome == Outcome::EmptyKept ? Warnings() : Errors();
    if (std::string(c.logPrefix).empty()) {
        // The streamed text is evaluated only when the check fails, and then at least one of the
        // two lists has a line, so front() is never called on an empty one.
        EXPECT_TRUE(Errors().empty() && Warnings().empty()) << (Errors().empty() ? Warnings() : Errors()).front();
    } else {
        ASSERT_EQ(lines.size(), 1u);
        // rfind with position 0 can match only at the start, so this tests for a prefix; the rest
        // of the line may vary.
        EXPECT_EQ(lines[0].rfind(c.logPrefix, 0), 0u) << lines[0];
    }
    // Whatever happened, the dictionary still works and saves.
    dict->Set("after", "ok");
    // This save comes last because for the kept outcomes it replaces the file that was compared
    // above.
    EXPECT_TRUE(dict->Serialize());
}

// Some rows worked through: flipping bit 0x80 of byte 16 turns the count 2 of "bb" into 8388610,
// far past the end, so only "a" survives. Cutting 5 bytes leaves 35, which is two bytes into the
// count of "333", so "ccc" has no value and is dropped. Version 3 still loads because the digest
// does not cover the version. Version 1 makes the parser take the enciphered counts as clear ones,
// and it fails at once.
const Corruption CORRUPTIONS[] = {
    // Plain files: no digest, so the parser finds what it can.
    {"plain_flipped_count_byte", false, [](Bytes b) { b[16] ^= 0x80; return b; },
     Outcome::PartialDeleted, {{"a", "1"}}, "[File]Deserialize file dict exception: DictFormatError: "},
    {"plain_flipped_text_byte", false, [](Bytes b) { b[8] ^= 0x20; return b; },
     Outcome::Loaded, {{"A", "1"}, {"bb", "22"}, {"ccc", "333"}}, ""},
    {"plain_truncated_record", false, [](Bytes b) { b.resize(b.size() - 1); return b; },
     Outcome::PartialDeleted, {{"a", "1"}, {"bb", "22"}}, "[File]Deserialize file dict exception: DictFormatError: "},
    {"plain_truncated_count", false, [](Bytes b) { b.resize(b.size() - 5); return b; },
     Outcome::PartialDeleted, {{"a", "1"}, {"bb", "22"}}, "[File]Deserialize file dict exception: DictFormatError: "},
    {"plain_huge_count", false, [](Bytes b) { return SetInt32(b, 4 + 10, 0x7FFFFFFF); },
     Outcome::PartialDeleted, {{"a", "1"}}, "[File]Deserialize file dict exception: DictFormatError: "},
    {"plain_negative_count", false, [](Bytes b) { return SetInt32(b, 4, 0xFFFFFFFF); },
     Outcome::EmptyDeleted, {}, "[File]Deserialize file dict exception: DictFormatError: negative record count"},
    {"plain_wrong_version", false, [](Bytes b) { return SetInt32(b, 0, 2); },
     Outcome::EmptyKept, {}, "[File]Deserialize file dict skipped: not a version 1 file"},
    {"plain_short_file", false, [](Bytes b) { b.resize(3); return b; },
     Outcome::EmptyKept, {}, "[File]Deserialize file dict skipped"},
    {"plain_empty_file", false, [](Bytes) { return Bytes{}; }, Outcome::EmptyKept, {}, ""},
    {"plain_head_only", false, [](Bytes b) { b.resize(4); return b; }, Outcome::Loaded, {}, ""},
    // Enciphered files: the digest catches changes first.
    {"enc_flipped_body_byte", true, [](Bytes b) { b[30] ^= 0x01; return b; },
     Outcome::Cracked, {}, "[File]parse file dict hash mismatch, curVersion:2 storeVersion:2"},
    {"enc_flipped_digest_byte", true, [](Bytes b) { b[0] ^= 0x01; return b; },
     Outcome::Cracked, {}, "[File]parse file dict hash mismatch, curVersion:2 storeVersion:2"},
    {"enc_truncated_record", true, [](Bytes b) { b.resize(b.size() - 1); return b; },
     Outcome::Cracked, {}, "[File]parse file dict hash mismatch, curVersion:2 storeVersion:2"},
    {"enc_truncated_record_redigested", true, [](Bytes b) { b.resize(b.size() - 1); return Redigest(b); },
     Outcome::PartialDeleted, {{"a", "1"}, {"bb", "22"}}, "[File]Deserialize file dict exception: DictFormatError: "},
    {"enc_huge_count_redigested", true, [](Bytes b) { return XorBodyAt(b, 10, 0x7FFFFFFF); },
     Outcome::PartialDeleted, {{"a", "1"}}, "[File]Deserialize file dict exception: DictFormatError: "},
    {"enc_version_3", true, [](Bytes b) { return SetInt32(b, 16, 3); }, Outcome::Loaded, BASE, ""},
    {"enc_version_1", true, [](Bytes b) { return SetInt32(b, 16, 1); },
     Outcome::EmptyDeleted, {}, "[File]Deserialize file dict exception: DictFormatError: "},
    {"enc_19_bytes", true, [](Bytes b) { b.resize(19); return b; },
     Outcome::EmptyKept, {}, "[File]Deserialize file dict skipped: 19 bytes"},
    {"enc_empty_body", true, [](Bytes b) { b.resize(20); return Redigest(b); }, Outcome::Loaded, {}, ""},
};

// The row name becomes part of the test name, so it must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Table, CorruptionTest, ::testing::ValuesIn(CORRUPTIONS),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FormatTest, RecordedLengthThatDiffersIsLoggedButTheLoadSucceeds) {
    WriteBytes("len", EncryptedFile(BASE));
    const int actual = static_cast<int>(EncryptedFile(BASE).size());
    // The enciphered BASE file has 56 bytes, so 63 is recorded and the expected line names 63 and
    // then 56.
    engine::PreferenceStore::Shared().SetInt("len", actual + 7);
    auto dict = EncryptedPersistentDict::Create("len");
    EXPECT_EQ(EntriesOf(*dict), BASE);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], "[File]file len lengthErr,serializeLength: " + std::to_string(actual + 7) +
                               " Deserialize:" + std::to_string(actual) + " ");
    // Clearing the captured lines lets the last check see only what the second load logs.
    logs.clear();
    engine::PreferenceStore::Shared().SetInt("len", 0);  // 0 is never checked
    auto again = EncryptedPersistentDict::Create("len");
    EXPECT_EQ(EntriesOf(*again), BASE);
    EXPECT_TRUE(Errors().empty());
}

// Three records load as two entries: the second "k" changes the value but does not move the key
// behind "x".
TEST_F(FormatTest, RepeatedKeyInAFileKeepsTheLastValueAtTheFirstPlace) {
    WriteBytes("dup", PlainFile({{"k", "first"}, {"x", "1"}, {"k", "last"}}));
    auto dict = UnencryptedPersistentDict::Create("dup");
    EXPECT_EQ(EntriesOf(*dict), (Entries{{"k", "last"}, {"x", "1"}}));
}

}  // namespace
}  // namespace storagetest
