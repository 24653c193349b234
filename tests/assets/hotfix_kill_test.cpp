// An update killed in the middle of a bundle download, or right after its catalog was stored: the
// next run starts on the catalog in use before the update, finishes the update and ends with a
// verified cache, and no damaged bundle is ever used.
//
// The child is this test binary again, running HotfixKillChild.RunsAnUpdate (which skips unless
// the parent set HARBEL_HOTFIX_CHILD_DIR); the parent kills it with SIGKILL once one bundle is
// stored and another is on the wire.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "assets/addressable_loader.h"
#include "assets/addressable_manager.h"
#include "boot/project_config.h"
#include "hotfix_fixture.h"
#include "platform/content/bundle_cache.h"
#include "platform/content/digest.h"
#include "support/temp_dir.h"

extern char** environ;

namespace fs = std::filesystem;

namespace hotfixtest {
namespace {

const std::string PACKAGED = ProjectConfig::CLIENT_INPACK_VERSION;
const AddressableManager::LabelList LABELS = {AddressableLabel::Default, AddressableLabel::Lua};
constexpr int SLOW_BUNDLES = 6;
constexpr std::size_t BUNDLE_BYTES = 48 * 1024;

std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::stringstream in(s);
    for (std::string part; std::getline(in, part, sep);) out.push_back(part);
    return out;
}

std::string Join(const std::vector<std::string>& parts, char sep) {
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : std::string(1, sep)) + p;
    return out;
}

std::string AssetText(int i, char version) { return Filler(BUNDLE_BYTES, static_cast<char>(version * 16 + i)); }

// Bundle "fast" and SLOW_BUNDLES bundles "slow<i>", one text asset each; all labelled Default except
// the last, labelled Lua.
PackedVersion Build(const fs::path& work, char version) {
    std::vector<PackBundle> bundles = {{"fast", true}};
    std::vector<PackAsset> assets = {{"Assets/Text/Fast.txt", "fast", AssetText(99, version), {"Default"}}};
    for (int i = 0; i < SLOW_BUNDLES; ++i) {
        bundles.push_back({"slow" + std::to_string(i), true});
        assets.push_back({"Assets/Text/Slow" + std::to_string(i) + ".txt", "slow" + std::to_string(i), AssetText(i, version),
                          {i == SLOW_BUNDLES - 1 ? "Lua" : "Default"}});
    }
    return BuildPack(work, PACKAGED, bundles, assets);
}

// The child: one hot update against the hosts it is given, run until it is killed.
class HotfixKillChild : public HotfixTest {
protected:
    void SetUp() override {
        const char* dir = std::getenv("HARBEL_HOTFIX_CHILD_DIR");
        if (!dir) GTEST_SKIP() << "runs only as the child of HotfixKillTest";
        persistent_ = dir;
        HotfixTest::SetUp();
    }
};

TEST_F(HotfixKillChild, RunsAnUpdate) {
    PackedVersion packaged;
    packaged.catalogPath = std::getenv("HARBEL_HOTFIX_CHILD_CATALOG");
    StartNetwork(Split(std::getenv("HARBEL_HOTFIX_CHILD_HOSTS"), ','));
    CreateManager();
    ASSERT_TRUE(InitContent(packaged, 4));
    bool done = false;
    engine::StartTask(manager_, manager_->TryHotfix(LABELS, [&](bool) { done = true; }, nullptr));
    RunUntil([&] { return done; }, 120);
    ADD_FAILURE() << "the update ended before the parent killed it";
}

class HotfixKillTest : public HotfixTest {
protected:
    void TearDown() override {
        if (child_ > 0) {
            ::kill(child_, SIGKILL);
            int status = 0;
            ::waitpid(child_, &status, 0);
        }
        HotfixTest::TearDown();
    }

    pid_t Spawn(const std::vector<std::string>& extraEnv, const fs::path& output) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string self = fs::read_symlink("/proc/self/exe").string();
        std::string filter = "--gtest_filter=HotfixKillChild.RunsAnUpdate";
        char* argv[] = {self.data(), filter.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = -1;
        const int rc = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(rc, 0);
        return rc == 0 ? pid : -1;
    }

    bool ChildAlive() {
        int status = 0;
        if (::waitpid(child_, &status, WNOHANG) == 0) return true;
        child_ = -1;  // reaped
        return false;
    }

    // Polls `ready` every 2 ms while the child lives, for at most 90 s.
    template <class Pred>
    bool WaitWhileChildRuns(Pred ready) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (std::chrono::steady_clock::now() < deadline && ChildAlive()) {
            if (ready()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    // SIGKILL, then reap: true when the child died of it.
    bool KillChild() {
        if (::kill(child_, SIGKILL) != 0) return false;
        int status = 0;
        const bool reaped = ::waitpid(child_, &status, 0) == child_;
        child_ = -1;
        return reaped && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

    pid_t child_ = -1;
};

TEST_F(HotfixKillTest, AnUpdateKilledDuringABundleDownloadEndsVerifiedOnTheNextRun) {
    const PackedVersion v1 = Build(dir_.path() / "v1", 1);
    const PackedVersion v2 = Build(dir_.path() / "v2", 2);
    MultiHostCdn cdn(3);
    cdn.Publish(PACKAGED, v2.folder);
    // "fast" arrives at once; every slow bundle crawls (about 5 s each).
    cdn.AddFaultEverywhere({FileKind::Bundle, 0, false, -1, 0, 0, -1, v2.bundleFile.at("fast")});
    cdn.AddFaultEverywhere({FileKind::Bundle, 0, false, -1, 1024, 100});

    child_ = Spawn({"HARBEL_HOTFIX_CHILD_DIR=" + Persistent().string(), "HARBEL_HOTFIX_CHILD_CATALOG=" + v1.catalogPath.string(),
                    "HARBEL_HOTFIX_CHILD_HOSTS=" + Join(cdn.Origins(), ',')},
                   dir_.path() / "child.log");
    ASSERT_GT(child_, 0);
    const fs::path fastEntry = BundleCacheFolder() / content::BundleCache::FolderName("fast") / v2.bundleHash.at("fast") / "__data";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    bool ready = false;
    while (std::chrono::steady_clock::now() < deadline && ChildAlive()) {
        std::error_code ec;
        if (fs::exists(fastEntry, ec) && !cdn.RequestsEndingWith("slow0_" + v2.bundleHash.at("slow0") + ".bundle").empty()) {
            ready = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(ready) << "child output:\n" << testsupport::ReadFile(dir_.path() / "child.log");
    ASSERT_EQ(::kill(child_, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child_, &status, 0), child_);
    child_ = -1;
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << testsupport::ReadFile(dir_.path() / "child.log");

    // What the kill left: the new catalog (it is stored before any bundle), "fast", not all slow ones.
    EXPECT_EQ(testsupport::ReadFile(CatalogCacheFolder() / ("catalog_" + PACKAGED + ".hash")), v2.catalogHash);
    int slowCached = 0;
    for (int i = 0; i < SLOW_BUNDLES; ++i) {
        const std::string name = "slow" + std::to_string(i);
        slowCached += content::BundleCache::IsCached(name, v2.bundleHash.at(name), v2.bundleSize.at(name)) ? 1 : 0;
    }
    EXPECT_LT(slowCached, SLOW_BUNDLES);
    // Damage nothing can catch by size: the stored "fast" bundle rots on the disk.
    {
        std::string bytes = testsupport::ReadFile(fastEntry);
        bytes[bytes.size() / 2] ^= 0x20;
        testsupport::WriteFile(fastEntry, bytes);
    }

    // The next run: the network is well again.
    cdn.ClearFaults();
    cdn.ClearRequests();
    StartNetwork(cdn);
    CreateManager();
    ASSERT_TRUE(InitContent(v1));
    // The update never got its content: the start is back on the catalog in use before it (here
    // the packaged one), so it could start offline; the hot update fetches the catalog again.
    EXPECT_TRUE(LoggedContains(engine::LogType::Log, "initialised with the packaged catalog"));
    EXPECT_TRUE(LoggedContains(engine::LogType::Warning, "never got its content"));
    std::vector<bool> results;
    ASSERT_TRUE(RunTask(manager_->TryHotfix(LABELS, [&](bool ok) { results.push_back(ok); }, nullptr)));
    EXPECT_EQ(results, std::vector<bool>{true});
    EXPECT_EQ(cdn.RequestsEndingWith(".json").size(), 1u);
    // Every asset loads with the new content; the rotten bundle is fetched again, never used.
    std::vector<std::string> addresses = {"Assets/Text/Fast.txt"};
    for (int i = 0; i < SLOW_BUNDLES; ++i) addresses.push_back("Assets/Text/Slow" + std::to_string(i) + ".txt");
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        std::optional<std::string> text;
        bool done = false;
        AddressableLoader::LoadText(addresses[i], std::nullopt, [&](const std::optional<std::string>& t) {
            text = t;
            done = true;
        });
        ASSERT_TRUE(RunUntil([&] { return done; }));
        EXPECT_EQ(text, std::optional<std::string>(AssetText(i == 0 ? 99 : static_cast<int>(i) - 1, 2))) << addresses[i];
    }
    EXPECT_EQ(cdn.RequestsEndingWith(v2.bundleFile.at("fast")).size(), 1u);
    // The cache holds exactly the new bundles, each whole.
    const auto listed = manager_->ListCachedAssetBundles();
    EXPECT_EQ(listed.size(), v2.bundleHash.size());
    for (const auto& [name, hash] : v2.bundleHash) {
        const fs::path entry = content::BundleCache::EntryFile(name, hash);
        ASSERT_TRUE(fs::exists(entry)) << name;
        EXPECT_EQ(content::Md5Hex(testsupport::ReadFile(entry)), hash) << name;
    }
    Frames(2);
    EXPECT_EQ(content::Addressables::ActiveOperationCount(), 0);
}

// Killed once every bundle but one is stored: bundles are written and renamed into place without
// waiting for the device (the batch syncs once, before the catalog is confirmed), so what a killed
// process leaves is whole: the next run starts on the previous catalog, fetches only the missing
// bundle and loads every asset with the new content.
TEST_F(HotfixKillTest, AnUpdateKilledBeforeItsBatchWasSyncedLeavesOnlyWholeBundles) {
    const PackedVersion v1 = Build(dir_.path() / "v1", 1);
    const PackedVersion v2 = Build(dir_.path() / "v2", 2);
    MultiHostCdn cdn(3);
    cdn.Publish(PACKAGED, v2.folder);
    const std::string last = "slow" + std::to_string(SLOW_BUNDLES - 1);
    cdn.AddFaultEverywhere({.kind = FileKind::Bundle, .stall = true, .pathSuffix = v2.bundleFile.at(last)});
    child_ = Spawn({"HARBEL_HOTFIX_CHILD_DIR=" + Persistent().string(), "HARBEL_HOTFIX_CHILD_CATALOG=" + v1.catalogPath.string(),
                    "HARBEL_HOTFIX_CHILD_HOSTS=" + Join(cdn.Origins(), ',')},
                   dir_.path() / "child.log");
    ASSERT_GT(child_, 0);
    std::vector<std::string> stored = {"fast"};
    for (int i = 0; i + 1 < SLOW_BUNDLES; ++i) stored.push_back("slow" + std::to_string(i));
    auto allStored = [&] {
        std::error_code ec;
        for (const auto& name : stored)
            if (!fs::exists(BundleCacheFolder() / content::BundleCache::FolderName(name) / v2.bundleHash.at(name) / "__data", ec)) return false;
        return true;
    };
    ASSERT_TRUE(WaitWhileChildRuns(allStored)) << "child output:\n" << testsupport::ReadFile(dir_.path() / "child.log");
    ASSERT_TRUE(KillChild());
    EXPECT_TRUE(fs::exists(CatalogCacheFolder() / ("catalog_" + PACKAGED + ".unconfirmed"))) << "never confirmed";
    for (const auto& name : stored) {
        const fs::path entry = BundleCacheFolder() / content::BundleCache::FolderName(name) / v2.bundleHash.at(name) / "__data";
        EXPECT_EQ(content::Md5Hex(testsupport::ReadFile(entry)), v2.bundleHash.at(name)) << name << " is whole";
    }

    cdn.ClearFaults();
    cdn.ClearRequests();
    StartNetwork(cdn);
    CreateManager();
    ASSERT_TRUE(InitContent(v1));
    EXPECT_TRUE(LoggedContains(engine::LogType::Log, "initialised with the packaged catalog"));
    std::vector<bool> results;
    ASSERT_TRUE(RunTask(manager_->TryHotfix(LABELS, [&](bool ok) { results.push_back(ok); }, nullptr)));
    EXPECT_EQ(results, std::vector<bool>{true});
    for (const auto& name : stored) EXPECT_TRUE(cdn.RequestsEndingWith(v2.bundleFile.at(name)).empty()) << name << " fetched again";
    EXPECT_EQ(cdn.RequestsEndingWith(v2.bundleFile.at(last)).size(), 1u);
    EXPECT_EQ(content::BundleCache::UnsyncedCount(), 0u);
    EXPECT_FALSE(fs::exists(CatalogCacheFolder() / ("catalog_" + PACKAGED + ".unconfirmed"))) << "confirmed";
    for (int i = 0; i < SLOW_BUNDLES; ++i) {
        std::optional<std::string> text;
        bool done = false;
        AddressableLoader::LoadText("Assets/Text/Slow" + std::to_string(i) + ".txt", std::nullopt, [&](const std::optional<std::string>& t) {
            text = t;
            done = true;
        });
        ASSERT_TRUE(RunUntil([&] { return done; }));
        EXPECT_EQ(text, std::optional<std::string>(AssetText(i, 2))) << i;
    }
    Frames(2);
}

// Killed the moment the new catalog is stored, with every bundle still on the wire: the next
// start is on the catalog in use before (the packaged one here), without any network, and the
// update then runs again from its catalog.
TEST_F(HotfixKillTest, AnUpdateKilledRightAfterItsCatalogWasStoredStartsOnThePreviousCatalog) {
    const PackedVersion v1 = Build(dir_.path() / "v1", 1);
    const PackedVersion v2 = Build(dir_.path() / "v2", 2);
    MultiHostCdn cdn(3);
    cdn.Publish(PACKAGED, v2.folder);
    cdn.AddFaultEverywhere({.kind = FileKind::Bundle, .stall = true});
    child_ = Spawn({"HARBEL_HOTFIX_CHILD_DIR=" + Persistent().string(), "HARBEL_HOTFIX_CHILD_CATALOG=" + v1.catalogPath.string(),
                    "HARBEL_HOTFIX_CHILD_HOSTS=" + Join(cdn.Origins(), ',')},
                   dir_.path() / "child.log");
    ASSERT_GT(child_, 0);
    const fs::path hash = CatalogCacheFolder() / ("catalog_" + PACKAGED + ".hash");
    const bool stored = WaitWhileChildRuns([&] {
        std::error_code ec;
        return fs::exists(hash, ec) && testsupport::ReadFile(hash) == v2.catalogHash;
    });
    ASSERT_TRUE(stored) << "child output:\n" << testsupport::ReadFile(dir_.path() / "child.log");
    ASSERT_TRUE(KillChild());
    EXPECT_TRUE(fs::exists(CatalogCacheFolder() / ("catalog_" + PACKAGED + ".unconfirmed")));

    // The next start, with no network at all.
    CreateManager();
    ASSERT_TRUE(InitContent(v1));
    EXPECT_TRUE(LoggedContains(engine::LogType::Log, "initialised with the packaged catalog"));
    EXPECT_EQ(content::Addressables::ResourceLocators().at(0)->catalogHash(), v1.catalogHash);
    EXPECT_FALSE(fs::exists(hash));
    // With the network back, the update runs again from its catalog and completes.
    cdn.ClearFaults();
    StartNetwork(cdn);
    std::vector<bool> results;
    ASSERT_TRUE(RunTask(manager_->TryHotfix(LABELS, [&](bool ok) { results.push_back(ok); }, nullptr)));
    EXPECT_EQ(results, std::vector<bool>{true});
    EXPECT_EQ(content::Addressables::ResourceLocators().at(0)->catalogHash(), v2.catalogHash);
    EXPECT_FALSE(fs::exists(CatalogCacheFolder() / ("catalog_" + PACKAGED + ".unconfirmed"))) << "confirmed";
}

}  // namespace
}  // namespace hotfixtest
