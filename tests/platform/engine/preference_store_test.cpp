/*
 * Exercises a key-value store of ints, floats and strings that lives in memory and reaches disk on
 * a save. The usual path is to fill one store, save it, then open a second store on the same path,
 * so that what is checked came from the file and not from memory. A log sink collects error lines,
 * which lets a test demand silence or an exact report. The later tests add pressure: threads
 * sharing one store, a child process killed while saving, and an engine that ends without an
 * explicit save. Tests that touch the shared store or the data path must put that global state
 * back afterwards.
 */
#include "platform/engine/preference_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/paths.h"
#include "support/fixture_file.h"
#include "support/temp_dir.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// Gives each test its own folder and its own list of logged errors. The sink captures this, so
// TearDown has to reset the log before the fixture and its errors vector are destroyed; otherwise
// a later log line would write into dead memory.
class PreferenceStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::ResetForTests();
        Log::SetSink([this](LogType type, std::string_view line) {
            // Other log types are dropped, so the exact error counts in the tests are not upset by
            // ordinary messages.
            if (type == LogType::Error) errors.emplace_back(line);
        });
    }
    void TearDown() override { Log::ResetForTests(); }

    fs::path File() const { return dir / "prefs.json"; }

    TempDir dir;
    std::vector<std::string> errors;
};

TEST_F(PreferenceStoreTest, TypedValuesRoundTripThroughTheFile) {
    // Explicit lengths are needed where a NUL sits inside the text, because building from a plain
    // literal stops at the first one: the 12-character key would shrink to "key". The length 18
    // also takes in the literal's own terminator, so that value ends in a second NUL. The empty
    // string is used both as a value and as a key.
    const std::vector<std::pair<std::string, std::string>> strings = {
        {"empty", ""},
        {"utf8", "中文 Ελληνικά ✓"},
        {"quotes", "a \"quoted\" \\ back\\slash /"},
        {"control", std::string("tab\tnl\ncr\rnul\0end", 18)},
        {std::string("key\0with nul", 12), "v"},
        {"", "empty key"},
    };
    // Edge values of the float range. 16777217 is 2^24 + 1, which a float cannot hold, so the list
    // really contains 16777216; the negative zero matters because only its sign bit tells it from
    // zero.
    std::vector<float> floats = {0.0f, -0.0f, 1.0f / 3.0f, 0.1f, -1e-45f, std::numeric_limits<float>::min(),
                                 std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest(),
                                 std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(), 16777217.0f, 3.14159265f};
    // The fixed seed gives the same bit patterns on each run, so a failure can be repeated.
    std::mt19937 rng(12345);
    for (int i = 0; i < 500; ++i) {
        float f = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
        // NaN is left out because the loop below compares exact bits, and the store is only asked
        // to bring a NaN back as some NaN, checked separately.
        if (!std::isnan(f)) floats.push_back(f);
    }
    {
        PreferenceStore store(File());
        store.SetInt("min", std::numeric_limits<int>::min());
        store.SetInt("max", std::numeric_limits<int>::max());
        store.SetInt("zero", 0);
        for (const auto& [k, v] : strings) store.SetString(k, v);
        // The index is part of the key, so the reading loop can match each result to its source
        // value.
        for (std::size_t i = 0; i < floats.size(); ++i) store.SetFloat("f" + std::to_string(i), floats[i]);
        store.SetFloat("nan", std::numeric_limits<float>::quiet_NaN());
        ASSERT_TRUE(store.Save());
    }
    PreferenceStore loaded(File());
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // vector.
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(loaded.GetInt("min"), std::numeric_limits<int>::min());
    EXPECT_EQ(loaded.GetInt("max"), std::numeric_limits<int>::max());
    EXPECT_TRUE(loaded.HasKey("zero"));
    // The default of 7 differs from the stored 0, which separates a saved zero from a lost key.
    EXPECT_EQ(loaded.GetInt("zero", 7), 0);
    for (const auto& [k, v] : strings) EXPECT_EQ(loaded.GetString(k, "default"), v) << k;
    for (std::size_t i = 0; i < floats.size(); ++i) {
        const float got = loaded.GetFloat("f" + std::to_string(i), 42.0f);
        // Compares bits because == calls 0.0 and -0.0 equal and would let a lost sign pass.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(floats[i]))
            << "float " << floats[i] << " came back as " << got;
    }
    EXPECT_TRUE(std::isnan(loaded.GetFloat("nan")));
    // Three ints, the strings, the floats that survived the NaN filter, and the one NaN key. A
    // higher or lower count means that keys merged, vanished or were invented.
    EXPECT_EQ(loaded.Count(), 3 + strings.size() + floats.size() + 1);
}

TEST_F(PreferenceStoreTest, ReadsOfAnotherTypeOrAMissingKeyAnswerTheDefault) {
    PreferenceStore store(File());
    store.SetInt("i", 5);
    store.SetFloat("f", 2.5f);
    store.SetString("s", "text");
    // One row per key with the answer due from each of the three getters. A getter of another type
    // does not convert: reading the float 2.5 as an int gives the default -1, not 2.
    struct Case {
        const char* key;
        int asInt;
        float asFloat;
        const char* asString;
    };
    const Case cases[] = {
        {"i", 5, -1.0f, "dflt"},
        {"f", -1, 2.5f, "dflt"},
        {"s", -1, -1.0f, "text"},
        {"missing", -1, -1.0f, "dflt"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(store.GetInt(c.key, -1), c.asInt) << c.key;
        EXPECT_EQ(store.GetFloat(c.key, -1.0f), c.asFloat) << c.key;
        EXPECT_EQ(store.GetString(c.key, "dflt"), c.asString) << c.key;
    }
    EXPECT_TRUE(store.HasKey("s"));
    EXPECT_FALSE(store.HasKey("missing"));
    // A set of another type replaces the value and its type.
    store.SetString("i", "now text");
    // The old int 5 must not linger beside the new string under the same key.
    EXPECT_EQ(store.GetInt("i", -1), -1);
    EXPECT_EQ(store.GetString("i"), "now text");
}

TEST_F(PreferenceStoreTest, DeleteKeyAndDeleteAllPersistAfterSave) {
    {
        PreferenceStore store(File());
        store.SetInt("a", 1);
        store.SetInt("b", 2);
        store.SetString("c", "3");
        ASSERT_TRUE(store.Save());
        store.DeleteKey("a");
        // Deleting an absent key is allowed and logs nothing, as the error check at the end
        // confirms.
        store.DeleteKey("not there");
        // The first save already put "a" in the file, so only this second one can remove it there.
        ASSERT_TRUE(store.Save());
    }
    {
        PreferenceStore store(File());
        EXPECT_FALSE(store.HasKey("a"));
        EXPECT_EQ(store.GetInt("b"), 2);
        store.DeleteAll();
        EXPECT_EQ(store.Count(), 0u);
        EXPECT_FALSE(store.HasKey("b"));
        ASSERT_TRUE(store.Save());
    }
    PreferenceStore store(File());
    EXPECT_EQ(store.Count(), 0u);
    // An emptied store must also load without being taken for a damaged one.
    EXPECT_TRUE(errors.empty());
}

TEST_F(PreferenceStoreTest, NothingIsWrittenBeforeSaveAndAnUnchangedStoreIsNotRewritten) {
    PreferenceStore store(File());
    store.SetInt("a", 1);
    EXPECT_FALSE(fs::exists(File()));
    ASSERT_TRUE(store.Save());
    // The inode number identifies the file itself, so it shows a replacement even when size and
    // timestamps would look alike.
    struct stat before {};
    ASSERT_EQ(::stat(File().c_str(), &before), 0);
    store.SetInt("a", 1);  // same value
    ASSERT_TRUE(store.Save());
    struct stat same {};
    ASSERT_EQ(::stat(File().c_str(), &same), 0);
    EXPECT_EQ(same.st_ino, before.st_ino) << "an unchanged store must not be rewritten";
    store.SetInt("a", 2);
    ASSERT_TRUE(store.Save());
    struct stat after {};
    ASSERT_EQ(::stat(File().c_str(), &after), 0);
    // The old file still exists while its replacement is being written, so the two cannot share an
    // inode number. An overwrite in place would keep the number and fail here.
    EXPECT_NE(after.st_ino, before.st_ino) << "a save goes through a new file renamed over the old one";
    EXPECT_FALSE(fs::exists(File().string() + ".tmp"));
}

TEST_F(PreferenceStoreTest, DamagedFileLoadsEmptyAndIsKeptAside) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Each row breaks one thing. 4294967296 is 2^32 and does not fit an int, 1e300 fits a double
    // but not a float, and 1.8e308 is just past the largest double. Several rows hold a readable
    // part, such as "a":1 in the truncated one, yet the count must still be 0: a file is taken
    // whole or not at all.
    const Case cases[] = {
        {"garbage", "\x01\x02\xff not json"},
        {"empty file", ""},
        {"truncated", R"({"format":1,"ints":{"a":1},"strings":{"b":"unterminated)"},
        {"not an object", R"([1,2,3])"},
        {"no format", R"({"ints":{"a":1}})"},
        {"future format", R"({"format":2,"ints":{"a":1}})"},
        {"int of wrong type", R"({"format":1,"ints":{"a":"one"}})"},
        {"int out of range", R"({"format":1,"ints":{"a":4294967296}})"},
        {"float out of range", R"({"format":1,"floats":{"a":1e300}})"},
        {"string of wrong type", R"({"format":1,"strings":{"a":5}})"},
        {"section of wrong type", R"({"format":1,"floats":[1.0]})"},
        {"number beyond a double", R"({"format":1,"floats":{"a":1.8e308}})"},
        {"nested 200000 deep", testsupport::ReadFixtureText("platform/engine/data/deep_prefs.json")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The vector outlives the loop rounds, so without this the check for exactly one error
        // would fail from the second case on.
        errors.clear();
        WriteFile(File(), c.bytes);
        PreferenceStore store(File());
        EXPECT_EQ(store.Count(), 0u);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("[PreferenceStore] damaged file"), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find("kept aside as prefs.json.aside-1"), std::string::npos) << errors[0];
        // The damaged file is moved, not copied, which leaves the path free for the next save.
        EXPECT_FALSE(fs::exists(File()));
        EXPECT_EQ(ReadFile(dir / "prefs.json.aside-1"), c.bytes) << "the damaged file must stay as it was";
        store.SetString("fresh", "value");
        ASSERT_TRUE(store.Save());
        PreferenceStore reloaded(File());
        EXPECT_EQ(reloaded.GetString("fresh"), "value");
        EXPECT_EQ(ReadFile(dir / "prefs.json.aside-1"), c.bytes) << "a save never touches the file kept aside";
        // Frees the name, so that the next case is again kept aside under number 1, as the message
        // check expects.
        fs::remove(dir / "prefs.json.aside-1");
    }
}

// Numbers are read correctly rounded from their text: the exponents of a zero, long fractions and
// the smallest doubles all load as the values they name.
TEST_F(PreferenceStoreTest, StoredNumbersReadAsTheValuesTheyName) {
    // In "long" the digit 1 stands at the 401st decimal place, so it means 1e-401 times 1e400,
    // which is 0.1. A reader that gave up on either half would return 0 or infinity. "tiny" lies
    // below the smallest double and rounds to zero instead of counting as damage.
    WriteFile(File(), R"({"format":1,"floats":{"zero":0e99,"ZERO":0E300,"long":0.)" + std::string(400, '0') +
                          R"(1e400,"tiny":1e-400,"third":0.333333343267,"nan":NaN,"inf":-Infinity},"ints":{"i":-2147483648}})");
    PreferenceStore store(File());
    EXPECT_TRUE(errors.empty()) << errors.front();
    // The default of 1 proves that the zero was read from the file and not supplied for a missing
    // key.
    EXPECT_EQ(store.GetFloat("zero", 1), 0.0f);
    EXPECT_EQ(store.GetFloat("ZERO", 1), 0.0f);
    EXPECT_EQ(store.GetFloat("long"), 0.1f);
    EXPECT_EQ(store.GetFloat("tiny", 1), 0.0f);
    EXPECT_EQ(store.GetFloat("third"), 1.0f / 3.0f);
    EXPECT_TRUE(std::isnan(store.GetFloat("nan")));
    EXPECT_EQ(store.GetFloat("inf"), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(store.GetInt("i"), std::numeric_limits<int>::min());
}

TEST_F(PreferenceStoreTest, UnreadableFileIsReportedAndKept) {
    fs::create_directories(File());  // a folder where the file should be cannot be read as a file
    PreferenceStore store(File());
    EXPECT_EQ(store.Count(), 0u);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("[PreferenceStore] cannot read"), std::string::npos) << errors[0];
    store.SetInt("a", 1);
    EXPECT_FALSE(store.Save());
    // The load error is still in the list, so the failed save brings the total to two.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[1].find("[PreferenceStore] save failed"), std::string::npos) << errors[1];
    EXPECT_EQ(store.GetInt("a"), 1) << "a failed save keeps the values in memory";
    // A path that cannot be read is not treated as damaged content, so it is neither moved aside
    // nor replaced.
    EXPECT_TRUE(fs::is_directory(File()));
}

TEST_F(PreferenceStoreTest, LeftoverTemporaryFileOfACrashedSaveIsHarmless) {
    {
        PreferenceStore store(File());
        store.SetString("k", "old");
        ASSERT_TRUE(store.Save());
    }
    // Imitates a save cut off before its rename: the real file is complete and the temporary one
    // stops in the middle of a string.
    WriteFile(File().string() + ".tmp", "{\"format\":1,\"strings\":{\"k\":\"half-writ");
    PreferenceStore store(File());
    EXPECT_EQ(store.GetString("k"), "old");
    store.SetString("k", "new");
    // The save has to get past the leftover under the temporary name and still end with a complete
    // file.
    ASSERT_TRUE(store.Save());
    EXPECT_EQ(PreferenceStore(File()).GetString("k"), "new");
    EXPECT_TRUE(errors.empty());
}

TEST_F(PreferenceStoreTest, SharedStoreLivesInThePersistentDataFolder) {
    Paths::SetPersistentDataPath(dir / "persistent");
    // The path is set before the reset and the first use, so the shared store takes its location
    // from the temp folder.
    PreferenceStore::ResetSharedForTests();
    PreferenceStore& shared = PreferenceStore::Shared();
    EXPECT_EQ(shared.FilePath(), dir / "persistent" / PreferenceStore::FILE_NAME);
    shared.SetInt("shared", 3);
    ASSERT_TRUE(shared.Save());
    // Spells the file name out instead of using the constant, so a changed name, which would
    // orphan existing settings, fails here.
    EXPECT_EQ(PreferenceStore(dir / "persistent" / "prefs.json").GetInt("shared"), 3);
    Paths::ResetForTests();
    shared.Open(dir / "elsewhere.json");  // leave the shared store off the temp folder
}

TEST_F(PreferenceStoreTest, ConcurrentReadersWritersAndSaversStayConsistent) {
    PreferenceStore store(File());
    constexpr int THREADS = 4, ROUNDS = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run. Each
        // thread writes only its own keys, "t0" and "t0s" for thread 0, so it can expect to read
        // back exactly what it wrote.
        threads.emplace_back([&store, t] {
            for (int r = 0; r < ROUNDS; ++r) {
                const std::string key = "t" + std::to_string(t);
                store.SetInt(key, r);
                store.SetString(key + "s", std::to_string(r));
                EXPECT_EQ(store.GetInt(key, -1), r);
                // Saves at rounds 0, 50 and so on up to 250, six per thread, while the other
                // threads are still writing.
                if (r % 50 == 0) {
                    EXPECT_TRUE(store.Save());
                }
                (void)store.HasKey("t0");
            }
        });
    }
    for (auto& th : threads) th.join();
    // Saved after the joins, so the file must hold the last round of each thread, 299.
    ASSERT_TRUE(store.Save());
    PreferenceStore loaded(File());
    for (int t = 0; t < THREADS; ++t) {
        EXPECT_EQ(loaded.GetInt("t" + std::to_string(t)), ROUNDS - 1);
        EXPECT_EQ(loaded.GetString("t" + std::to_string(t) + "s"), std::to_string(ROUNDS - 1));
    }
}

// --- Durability: a child process saves in a loop and is killed at random moments. -------------

constexpr int BLOBS = 256;  // about 0.5 MB, so a write takes a while

// Makes text that names its own generation and index. Blob(3, 5) starts with "g3i5:" and is padded
// with 'i', the letter 8 places after 'a', to 2048 characters, so a value from another save or
// another slot cannot match.
std::string Blob(int generation, int index) {
    std::string s = "g" + std::to_string(generation) + "i" + std::to_string(index) + ":";
    s.resize(2048, static_cast<char>('a' + (generation + index) % 26));
    return s;
}

// Stamps one generation number on all 258 keys, so a file that mixes two saves can be detected.
void FillGeneration(PreferenceStore& store, int generation) {
    store.SetInt("generation", generation);
    store.SetFloat("half", static_cast<float>(generation) / 2.0f);
    for (int i = 0; i < BLOBS; ++i) store.SetString("blob" + std::to_string(i), Blob(generation, i));
}

// Returns the generation the file holds, or -1 (with a failure) when it is not one whole generation.
int LoadedGeneration(const fs::path& file) {
    PreferenceStore store(file);
    const int generation = store.GetInt("generation", -1);
    // A damaged file loads empty and so ends up here as -1. The checks do not use ASSERT because
    // those macros need a function that returns void.
    EXPECT_GE(generation, 0) << "the store lost its content";
    if (generation < 0) return -1;
    EXPECT_EQ(store.GetFloat("half"), static_cast<float>(generation) / 2.0f);
    for (int i = 0; i < BLOBS; ++i) {
        if (store.GetString("blob" + std::to_string(i)) != Blob(generation, i)) {
            ADD_FAILURE() << "blob " << i << " is not from generation " << generation;
            return -1;
        }
    }
    EXPECT_EQ(store.Count(), static_cast<std::size_t>(BLOBS + 2));
    return generation;
}

// Each round forks a child that saves rising generations and reports each number through a pipe
// after the save returns. The parent kills it, then checks that the file holds one whole
// generation, no older than the last one reported.
TEST_F(PreferenceStoreTest, SurvivesSigkillOfAChildInTheMiddleOfItsSaveLoop) {
    {
        PreferenceStore store(File());
        FillGeneration(store, 0);
        ASSERT_TRUE(store.Save());
    }
    std::mt19937 rng(std::random_device{}());
    int generation = 0;
    int killedMidWrite = 0;
    constexpr int KILLS = 40;
    for (int round = 0; round < KILLS; ++round) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        // Numbers go on rising across rounds, so an old file cannot pass for a new one.
        const int first = generation + 1;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            // The child opens its own store on whatever the previous kill left, including a stale
            // temporary file.
            PreferenceStore store(File());
            for (int g = first;; ++g) {
                FillGeneration(store, g);
                // _exit leaves at once without destructors or exit handlers, which belong to the
                // parent's test run. The parent sees such an exit as a failure, since it expects
                // death by signal.
                if (!store.Save()) ::_exit(3);
                // Reported only after Save returned, so a number in the pipe is a promise that
                // this generation is on file. So small a pipe write is atomic, and a kill leaves a
                // whole number or none.
                if (::write(fds[1], &g, sizeof g) != static_cast<ssize_t>(sizeof g)) ::_exit(4);
            }
        }
        ::close(fds[1]);
        // Let a few saves complete, then kill inside a later one: on even rounds at a random moment,
        // on odd rounds as soon as its temporary file appears (plus a little), so that many kills
        // land between the first written byte and the rename.
        const int waitFor = std::uniform_int_distribution<int>(1, 3)(rng);
        int acked = generation;
        for (int i = 0; i < waitFor; ++i) {
            int g = 0;
            ASSERT_EQ(::read(fds[0], &g, sizeof g), static_cast<ssize_t>(sizeof g)) << "child stopped saving";
            acked = g;
        }
        if (round % 2 == 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(rng)));
        } else {
            // Bounds the wait, so a temporary file that is never seen cannot hang the test.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            const std::string temp = File().string() + ".tmp";
            struct stat st {};
            // Polls without sleeping, because the temporary file exists only briefly and a pause
            // could miss it.
            while (::stat(temp.c_str(), &st) != 0 && std::chrono::steady_clock::now() < deadline) {
            }
            std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 200)(rng)));
        }
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        // Waits until the child is gone, so nothing changes the files while they are examined.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child ended on its own: " << status;
        // The child may have finished more saves since the last read. Their numbers stay in the
        // pipe after its death, and the loop ends at end of file because the parent closed its own
        // write end.
        int g = 0;
        while (::read(fds[0], &g, sizeof g) == static_cast<ssize_t>(sizeof g)) acked = g;
        ::close(fds[0]);
        if (fs::exists(File().string() + ".tmp")) ++killedMidWrite;

        const int loaded = LoadedGeneration(File());
        // If 7 was the last number reported, the file may hold 7, or 8 when the kill fell between
        // the rename and the report. 6 would be a lost save, and 9 cannot occur because 8 is
        // reported before 9 begins.
        ASSERT_TRUE(loaded == acked || loaded == acked + 1)
            << "after the save of generation " << acked << " completed, the file holds " << loaded;
        // Continues from what the file holds, not from the last report, so no generation number is
        // used twice.
        generation = loaded;
    }
    // Holds only the parent's errors, such as a damaged file found on loading; the child logs into
    // its own copy of the memory.
    ASSERT_TRUE(errors.empty()) << errors.front();
    EXPECT_GT(killedMidWrite, 0) << "no kill landed inside a write; the test did not exercise the window";
    RecordProperty("killed_mid_write", killedMidWrite);
    std::printf("[ durability ] %d of %d kills landed while a temporary file existed\n", killedMidWrite, KILLS);
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// The quit sequence saves the shared store, so settings written during a run survive it.
TEST(PreferenceStoreQuitTest, QuitSequenceSavesTheSharedStore) {
    testsupport::TempDir dir;
    Paths::SetPersistentDataPath(dir.path());
    PreferenceStore::ResetSharedForTests();
    {
        // The inner block ends the engine's life before the file is read again. The test makes no
        // Save call itself, so the value can reach the disk only through the engine.
        Engine e;
        PreferenceStore::Shared().SetInt("FirstOpenTime", 1234);
        e.RunFrame(0.016f);
    }
    // A separate store on the same path reads from disk, so a value left only in the shared
    // store's memory would not pass.
    PreferenceStore reread(dir.path() / PreferenceStore::FILE_NAME);
    EXPECT_EQ(reread.GetInt("FirstOpenTime"), 1234);
    Paths::ResetForTests();
}

}  // namespace
}  // namespace engine
