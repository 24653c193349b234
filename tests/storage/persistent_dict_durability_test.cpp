// A child process saves dictionaries in a loop and is killed (SIGKILL) at random moments: the files
// always load as the old or the new content, and the install identity is never lost.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "platform/engine/preference_store.h"
#include "storage/persistent_dict.h"
#include "storage_fixture.h"

namespace storagetest {
namespace {

namespace fs = std::filesystem;

constexpr const char* IDENTITY = "6f9619ff-8b86-d011-b42d-00c04fc964ff";
constexpr int ENTRIES = 2000;  // about 100 KB per save

std::string Value(int generation, int i) {
    std::string v = std::to_string(generation) + "/" + std::to_string(i) + ":";
    v.resize(40, static_cast<char>('a' + (generation + i) % 26));
    return v;
}

void Fill(BasePersistentDict& dict, int generation) {
    dict.Set("uuid", IDENTITY);
    dict.Set("generation", std::to_string(generation));
    for (int i = 0; i < ENTRIES; ++i) dict.Set("k" + std::to_string(i), Value(generation, i));
}

std::unique_ptr<BasePersistentDict> Open(bool encrypted, const std::string& name) {
    if (encrypted) return EncryptedPersistentDict::Create(name);
    return UnencryptedPersistentDict::Create(name);
}

// The generation the file holds; fails the test when it is not one whole generation.
int LoadedGeneration(bool encrypted, const std::string& name) {
    auto dict = Open(encrypted, name);
    EXPECT_EQ(dict->Get("uuid"), IDENTITY) << "the install identity was lost";
    const std::string g = dict->Get("generation");
    if (g.empty()) {
        ADD_FAILURE() << "the dictionary lost its content";
        return -1;
    }
    const int generation = std::stoi(g);
    for (int i = 0; i < ENTRIES; ++i) {
        if (dict->Get("k" + std::to_string(i)) != Value(generation, i)) {
            ADD_FAILURE() << "entry " << i << " is not from generation " << generation;
            return -1;
        }
    }
    return generation;
}

class DurabilityTest : public StorageTest, public ::testing::WithParamInterface<bool> {};

TEST_P(DurabilityTest, SigkillDuringSaveLoopLeavesOldOrNewContent) {
    const bool encrypted = GetParam();
    const std::string name = encrypted ? "sealed" : "simplePrefs";
    {
        auto dict = Open(encrypted, name);
        Fill(*dict, 0);
        ASSERT_TRUE(dict->Serialize());
    }
    std::mt19937 rng(std::random_device{}());
    int generation = 0;
    int killedMidWrite = 0;
    constexpr int KILLS = 30;
    const std::string temp = DictPath(name).string() + ".tmp";
    for (int round = 0; round < KILLS; ++round) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const int first = generation + 1;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            engine::Log::SetSink([](engine::LogType, std::string_view) {});
            auto dict = Open(encrypted, name);
            for (int g = first;; ++g) {
                Fill(*dict, g);
                if (!dict->Serialize()) ::_exit(3);
                if (::write(fds[1], &g, sizeof g) != static_cast<ssize_t>(sizeof g)) ::_exit(4);
            }
        }
        ::close(fds[1]);
        int acked = generation;
        const int waitFor = std::uniform_int_distribution<int>(1, 2)(rng);
        for (int i = 0; i < waitFor; ++i) {
            int g = 0;
            ASSERT_EQ(::read(fds[0], &g, sizeof g), static_cast<ssize_t>(sizeof g)) << "the child stopped saving";
            acked = g;
        }
        // Even rounds: a random moment. Odd rounds: as soon as the temporary file appears, so many
        // kills land between the first written byte and the rename.
        if (round % 2 == 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(rng)));
        } else {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            struct stat st {};
            while (::stat(temp.c_str(), &st) != 0 && std::chrono::steady_clock::now() < deadline) {
            }
            std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 100)(rng)));
        }
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child ended on its own: " << status;
        int g = 0;
        while (::read(fds[0], &g, sizeof g) == static_cast<ssize_t>(sizeof g)) acked = g;
        ::close(fds[0]);
        if (fs::exists(temp)) ++killedMidWrite;

        // The child's preference store is not this process's: read what it last flushed.
        engine::PreferenceStore::ResetSharedForTests();
        logs.clear();
        const int loaded = LoadedGeneration(encrypted, name);
        ASSERT_TRUE(loaded == acked || loaded == acked + 1)
            << "after the save of generation " << acked << " completed, the file holds " << loaded;
        for (const std::string& e : Errors()) {
            // A kill between the file's rename and the preference flush leaves an old recorded length;
            // that is reported and harmless. Nothing else may go wrong.
            EXPECT_NE(e.find("lengthErr"), std::string::npos) << e;
        }
        generation = loaded;
    }
    EXPECT_GT(killedMidWrite, 0) << "no kill landed inside a write; the test did not exercise the window";
    std::printf("[ durability ] %s: %d of %d kills landed while a temporary file existed\n", name.c_str(),
                killedMidWrite, KILLS);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DurabilityTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Encrypted" : "Plain"; });

}  // namespace
}  // namespace storagetest
