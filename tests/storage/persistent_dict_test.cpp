// Behaviour of the dictionaries: the operations, their saves, and bad input from scripts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/preference_store.h"
#include "storage/persistent_dict.h"
#include "storage_fixture.h"

namespace storagetest {
namespace {

namespace fs = std::filesystem;

// Every behaviour below holds for both kinds.
enum class Kind { Plain, Encrypted };

// Both branches convert a pointer to the derived kind into one to the base class, so the shared
// tests can use only what the base class offers.
std::unique_ptr<BasePersistentDict> Create(Kind kind, const std::string& name) {
    if (kind == Kind::Plain) return UnencryptedPersistentDict::Create(name);
    return EncryptedPersistentDict::Create(name);
}

class DictTest : public StorageTest, public ::testing::WithParamInterface<Kind> {
protected:
    // Each call builds a new object that loads from the file, so calling it again with the same
    // name plays the part of a program restart.
    std::unique_ptr<BasePersistentDict> Make(const std::string& name) { return Create(GetParam(), name); }
};

TEST_P(DictTest, NeverSavedNameIsEmptyAndSetWithoutSaveLeavesNoFile) {
    auto dict = Make("fresh");
    EXPECT_TRUE(dict->IsEmpty());
    // -1 means that there is no file, as distinct from 0 for a file that exists but is empty.
    EXPECT_EQ(dict->GetFileSize(), -1);
    EXPECT_EQ(dict->formatVersion(), GetParam() == Kind::Plain ? 1 : 2);
    EXPECT_EQ(dict->Get("missing"), "");
    EXPECT_FALSE(dict->HasKey("missing"));
    dict->Set("k", "v");
    EXPECT_TRUE(dict->HasKey("k"));
    // Destroying the object must not save it: the entry set above is lost, and the next load
    // starts empty.
    dict.reset();
    EXPECT_FALSE(fs::exists(DictPath("fresh")));
    EXPECT_TRUE(Make("fresh")->IsEmpty());
    EXPECT_TRUE(Errors().empty());
}

TEST_P(DictTest, SerializeRoundTripsEmptyAndNonAsciiStringsWithByteCounts) {
    auto dict = Make("rt");
    dict->Set("", "");
    dict->Set("name", "");
    dict->Set("", "empty key");  // overwrites, keeps the first place
    dict->Set("城市", "上海 🏙");
    // The explicit length is needed because a string built from the bare literal would end at the
    // zero byte.
    dict->Set("nul", std::string("a\0b", 3));
    ASSERT_TRUE(dict->Serialize());
    EXPECT_EQ(dict->GetFileSize(), static_cast<int>(fs::file_size(DictPath("rt"))));
    auto loaded = Make("rt");
    // The two iterators come from separate calls, which works only because GetDataDict gives
    // access to the one live map and not to a copy.
    std::vector<std::pair<std::string, std::string>> entries(loaded->GetDataDict().begin(), loaded->GetDataDict().end());
    EXPECT_EQ(entries, (std::vector<std::pair<std::string, std::string>>{
                           {"", "empty key"}, {"name", ""}, {"城市", "上海 🏙"}, {"nul", std::string("a\0b", 3)}}));
    // Only the plain kind can be read directly here; the other enciphers its counts along with the
    // text.
    if (GetParam() == Kind::Plain) {
        const Bytes file = ReadBytes("rt");
        // "城市" is 2 characters but 6 bytes: the count is a byte count.
        const std::size_t at = 4 + (4 + 0) + (4 + 9) + (4 + 4) + (4 + 0);
        // The offset adds up to 33: 4 for the version, 4 for the empty key, 13 for "empty key", 8
        // for "name" and 4 for its empty value. The next four bytes are the count of the third
        // key.
        EXPECT_EQ(dict_format::ReadInt32LE(file.data() + at), 6);
    }
    EXPECT_TRUE(Errors().empty());
}

// Each block destroys its dictionary before the next one loads, so each check sees what reached
// the file and not what was left in memory.
TEST_P(DictTest, ClearAndRemovingTheLastKeyPersistTheEmptyDictionary) {
    {
        auto dict = Make("gone");
        dict->Set("a", "1");
        dict->Set("b", "2");
        ASSERT_TRUE(dict->Serialize());
        dict->Remove("a");  // saves
    }
    // No Serialize follows the Remove above, so this passes only if Remove itself saved.
    EXPECT_FALSE(Make("gone")->HasKey("a"));
    {
        auto dict = Make("gone");
        dict->Remove("not there");  // nothing removed, nothing saved
        dict->Remove("b");           // the last key
        EXPECT_TRUE(dict->IsEmpty());
    }
    EXPECT_TRUE(Make("gone")->IsEmpty()) << "removed data must not come back after a restart";
    {
        auto dict = Make("gone");
        dict->Set("c", "3");
        ASSERT_TRUE(dict->Serialize());
        // Clear must write the empty form itself; otherwise the "c" saved just before would come
        // back on the next load.
        dict->Clear();
    }
    auto reloaded = Make("gone");
    EXPECT_TRUE(reloaded->IsEmpty()) << "a cleared dictionary must stay cleared";
    // The head is the 4 version bytes for the plain kind, and 16 digest bytes plus 4 version bytes
    // for the encrypted one.
    EXPECT_EQ(reloaded->GetFileSize(), GetParam() == Kind::Plain ? 4 : 20) << "the empty form is the head alone";
    EXPECT_TRUE(Errors().empty()) << Errors().front();
}

TEST_P(DictTest, ResetFileEmptiesTheFileButNotTheMap) {
    auto dict = Make("reset");
    dict->Set("k", "v");
    ASSERT_TRUE(dict->Serialize());
    dict->ResetFile();
    EXPECT_EQ(dict->GetFileSize(), 0);
    // The entries stay in memory, so a later Serialize on this object would write them out again.
    EXPECT_EQ(dict->Get("k"), "v");
    EXPECT_FALSE(fs::exists(DictPath("reset.tmp")));
    EXPECT_TRUE(Make("reset")->IsEmpty());
    EXPECT_TRUE(Errors().empty());
    EXPECT_TRUE(Warnings().empty()) << "a reset file is not a damaged one";
}

TEST_P(DictTest, LiveMapChangesAreSavedByTheNextSerialize) {
    auto dict = Make("live");
    // This change bypasses the dictionary's own Set, so Serialize has to write the map as it
    // stands and cannot rely on Set having noted a change.
    dict->GetDataDict().Set("through", "map");
    EXPECT_EQ(dict->Get("through"), "map");
    ASSERT_TRUE(dict->Serialize());
    EXPECT_EQ(Make("live")->Get("through"), "map");
}

TEST_P(DictTest, ToJsonAndFromJsonKeepOrderAndRejectMalformedTextWithoutLosingData) {
    auto dict = Make("json");
    dict->Set("z", "last \"one\"");
    dict->Set("a", "中\n");
    EXPECT_EQ(dict->ToJson(), "{\"z\":\"last \\\"one\\\"\",\"a\":\"中\\n\"}");

    // The cases cover text that is cut off or not JSON, a root that is not an object, and values
    // that are not strings.
    const char* malformed[] = {"{", "not json", "[\"a\",\"b\"]", "{\"k\":1}", "{\"k\":{\"n\":\"v\"}}", "{\"k\":null}",
                               "\"text\""};
    for (const char* text : malformed) {
        logs.clear();
        EXPECT_FALSE(dict->FromJson(text)) << text;
        // The text has to be checked in full before the old entries are dropped, or a bad value
        // would leave the map empty or half filled.
        EXPECT_EQ(dict->Get("z"), "last \"one\"") << text << ": the contents must survive";
        ASSERT_EQ(Errors().size(), 1u) << text;
        EXPECT_EQ(Errors()[0].rfind("[File]FromJson json rejected (", 0), 0u) << Errors()[0];
    }
    // Success replaces the contents instead of merging, so "z" goes. The repeated "b" takes its
    // last value but keeps its first place.
    EXPECT_TRUE(dict->FromJson("{\"b\":\"2\",\"a\":\"1\",\"b\":\"3\"}"));
    EXPECT_EQ(dict->ToJson(), "{\"b\":\"3\",\"a\":\"1\"}");
    EXPECT_FALSE(dict->HasKey("z"));
    // Empty text is accepted and means an empty dictionary, unlike the malformed texts above.
    EXPECT_TRUE(dict->FromJson(""));
    EXPECT_TRUE(dict->IsEmpty());
    EXPECT_EQ(dict->ToJson(), "{}");
    EXPECT_FALSE(fs::exists(DictPath("json"))) << "FromJson does not save";
}

// What could not be read is moved aside before the next save can replace it.
TEST_P(DictTest, ReadErrorKeepsTheFileAsideBeforeAnySave) {
    fs::create_directories(DictPath("unreadable"));  // a folder cannot be read as a file
    // The file inside the folder shows later that the whole folder was moved and not emptied or
    // replaced.
    testsupport::WriteFile(DictPath("unreadable") / "held", "what the file held");
    auto dict = Make("unreadable");
    EXPECT_TRUE(dict->IsEmpty());
    ASSERT_EQ(Errors().size(), 1u);
    const std::string aside = DictPath("unreadable").string() + ".aside-1";
    EXPECT_EQ(Errors()[0].rfind("[File]Read file " + DictPath("unreadable").string() + " exception: ", 0), 0u)
        << Errors()[0];
    EXPECT_NE(Errors()[0].find(", kept aside as " + aside), std::string::npos) << Errors()[0];
    dict->Set("k", "new");
    // The save can succeed only because the load has already moved the folder away and freed the
    // name.
    EXPECT_TRUE(dict->Serialize());
    EXPECT_EQ(testsupport::ReadFile(fs::path(aside) / "held"), "what the file held");
    EXPECT_EQ(Make("unreadable")->Get("k"), "new");
}

TEST_P(DictTest, FailedWriteIsLoggedAndKeepsTheOldFile) {
    auto dict = Make("keep");
    dict->Set("k", "old");
    ASSERT_TRUE(dict->Serialize());
    const Bytes before = ReadBytes("keep");
    // The plain kind records no length, so comparing with the value read before the failure works
    // for both kinds.
    const int recorded = engine::PreferenceStore::Shared().GetInt("keep");
    fs::create_directories(DictPath("keep.tmp"));  // the temporary file cannot be created
    dict->Set("k", "new");
    EXPECT_FALSE(dict->Serialize());
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0].rfind("[File]Write file " + DictPath("keep").string() + " exception: ", 0), 0u)
        << Errors()[0];
    // The new content goes to the temporary file first, so a failure there never touches the old
    // file.
    EXPECT_EQ(ReadBytes("keep"), before);
    EXPECT_EQ(engine::PreferenceStore::Shared().GetInt("keep"), recorded) << "no length for a failed write";
    fs::remove(DictPath("keep.tmp"));
    EXPECT_EQ(Make("keep")->Get("k"), "old");
}

TEST_P(DictTest, NamesThatWouldLeaveTheWritableFolderAreRefused) {
    const std::string outside = (dir / "outside").string();
    // The second, third and fourth names all lead to the "outside" path checked below, the fourth
    // by going down one folder and up two. "." and "sub/.." resolve to the writable folder itself,
    // "sub/" has no file name, and the zero byte would cut the path short in system calls that
    // take C strings.
    const std::vector<std::string> names = {"",  "/" + outside.substr(1), "../outside", "a/../../outside",
                                            ".", "sub/..",                "sub/",       std::string("a\0b", 3)};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        logs.clear();
        auto dict = Make(name);
        ASSERT_FALSE(Errors().empty());
        EXPECT_EQ(Errors()[0].rfind("[File]invalid dictionary file name", 0), 0u) << Errors()[0];
        // A refused name still leaves a usable map in memory; only the operations on the file
        // fail.
        dict->Set("k", "v");
        EXPECT_FALSE(dict->Serialize());
        EXPECT_EQ(dict->GetFileSize(), -1);
        dict->ResetFile();
    }
    EXPECT_FALSE(fs::exists(dir / "outside"));
    // A save writes its temporary file first, so that path must be untouched as well.
    EXPECT_FALSE(fs::exists(dir / "outside.tmp"));

    // A relative name with folders stays inside and works.
    auto nested = Make("saves/slot1");
    nested->Set("k", "v");
    // The test never creates the "saves" folder, so the dictionary has to make it.
    ASSERT_TRUE(nested->Serialize());
    EXPECT_TRUE(fs::exists(DictPath("saves/slot1")));
    EXPECT_EQ(Make("saves/slot1")->Get("k"), "v");
}

INSTANTIATE_TEST_SUITE_P(Kinds, DictTest, ::testing::Values(Kind::Plain, Kind::Encrypted),
                         [](const auto& info) { return info.param == Kind::Plain ? "Plain" : "Encrypted"; });

using EncryptedDictTest = StorageTest;

TEST_F(EncryptedDictTest, CrackedStaysTrueAndOnlyTheEncryptedKindRecordsLengths) {
    {
        auto dict = EncryptedPersistentDict::Create("sealed");
        dict->Set("coins", "100");
        ASSERT_TRUE(dict->Serialize());
        EXPECT_EQ(engine::PreferenceStore::Shared().GetInt("sealed"), static_cast<int>(ReadBytes("sealed").size()));
    }
    Bytes file = ReadBytes("sealed");
    // Changing the last byte of the body breaks the digest but not the version, so the next load
    // reports the file as cracked and deletes it.
    file.back() ^= 0x01;
    WriteBytes("sealed", file);
    auto dict = EncryptedPersistentDict::Create("sealed");
    EXPECT_TRUE(dict->IsCracked());
    EXPECT_TRUE(dict->IsEmpty());
    EXPECT_FALSE(fs::exists(DictPath("sealed")));
    // This load finds no file and returns false, which gives the flag an occasion to be reset; the
    // next check shows that it is not.
    EXPECT_FALSE(dict->Deserialize());  // nothing there any more
    EXPECT_TRUE(dict->IsCracked()) << "never returns to false";
    EXPECT_EQ(dict->hashLength(), 16);

    auto plain = UnencryptedPersistentDict::Create("plainlen");
    plain->Set("k", "v");
    ASSERT_TRUE(plain->Serialize());
    EXPECT_FALSE(engine::PreferenceStore::Shared().HasKey("plainlen"));
}

TEST_F(EncryptedDictTest, SaveFlushesTheRecordedLengthToThePreferenceFile) {
    auto dict = EncryptedPersistentDict::Create("flushed");
    dict->Set("k", "v");
    ASSERT_TRUE(dict->Serialize());
    // A second store opened on the same path reads the file itself, whereas the shared one could
    // answer from memory even if nothing had been flushed.
    engine::PreferenceStore onDisk(engine::PreferenceStore::Shared().FilePath());
    EXPECT_EQ(onDisk.GetInt("flushed"), static_cast<int>(ReadBytes("flushed").size()));
}

}  // namespace
}  // namespace storagetest
