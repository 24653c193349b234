/*
 * Wraps each hot-update test in a known engine, network and content state, and offers the steps
 * that tests build on. Set-up and tear-down both reset the process-wide stores, so no cached
 * catalog, retry count or setting passes from one test to the next. A test then normally starts
 * the network, creates the manager and initialises the content, in that order, and drives
 * everything by running frames until a condition holds. The BI observer fills bi_ along the way,
 * and the tests compare that list afterwards.
 */
#include "hotfix_fixture.h"

#include <chrono>
#include <ostream>
#include <thread>

#include "assets/addressable_bi.h"
#include "assets/addressable_loader.h"
#include "boot/project_config.h"
#include "boot/url_config_initializer.h"
#include "platform/content/assets.h"
#include "platform/content/bundle_cache.h"
#include "platform/engine/paths.h"
#include "platform/engine/preference_store.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/web_request.h"

namespace hotfixtest {

std::ostream& operator<<(std::ostream& os, const BIEvent& e) {
    return os << "(" << e.event << ", " << e.action << ", " << e.scene << ", " << e.msg << ")";
}

// A linear congruential generator: unsigned arithmetic wraps, and the top byte of each state is
// used because the low bits of such a generator repeat quickly. The same seed gives the same
// bytes, which lets a test recompute the expected content. The cast through unsigned char keeps
// the result the same whether or not plain char is signed.
std::string Filler(std::size_t bytes, char seed) {
    std::string s(bytes, '\0');
    std::uint32_t x = static_cast<unsigned char>(seed) * 2654435761u + 1;
    for (auto& c : s) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

void HotfixTest::SetUp() {
    EngineTest::SetUp();
    engine::Paths::SetPersistentDataPath(Persistent());
    engine::PreferenceStore::ResetSharedForTests();
    content::Addressables::ResetForTests();
    content::AssetDecoding::ResetForTests();
    AddressableLoader::ResetForTests();
    AddressableManager::ResetRetryState();
    AddressableManager::IsReInstallOrGetHotfixFolderNetError = false;
    // The views are copied into strings because they need not outlive the call. The lambda holds
    // this, so TearDown has to remove it.
    AddressableBI::SetObserverForTests([this](std::string_view e, std::string_view a, std::string_view s, std::string_view m) {
        bi_.push_back({std::string(e), std::string(a), std::string(s), std::string(m)});
    });
}

void HotfixTest::TearDown() {
    AddressableBI::SetObserverForTests(nullptr);
    // Plain pointers to scene components, cleared before engine_.reset() so that neither is left
    // pointing into a destroyed scene.
    manager_ = nullptr;
    net_ = nullptr;
    content::Addressables::ResetForTests();
    content::AssetDecoding::ResetForTests();
    AddressableLoader::ResetForTests();
    AddressableManager::ResetRetryState();
    engine_.reset();  // the network manager shuts the library down
    engine::WebRequests::ShutdownForTests();
    UrlConfigInitializer::ClearOverride();
    engine::PreferenceStore::ResetSharedForTests();
    engine::Paths::ResetForTests();
    EngineTest::TearDown();
}

// Needs at least one host, since at(0) throws on an empty list. A failed ASSERT leaves only this
// function, and the calling test carries on.
void HotfixTest::StartNetwork(const std::vector<std::string>& hotfixHosts) {
    UrlConfigContent table;
    // The loop gives every key a value first. The two Set calls below must follow it, or "HT"
    // would be left with a single host and there would be no rotation to test.
    for (const char* key : UrlConfigContent::keys) table.Set(key, {hotfixHosts.at(0)});
    table.Set("BL-UDP", {"udp://127.0.0.1:9"});
    table.Set("HT", hotfixHosts);
    ASSERT_TRUE(UrlConfigInitializer::SetOverride(table));
    engine::SceneObject* object = engine::SceneObject::Create("net");
    net_ = object->AddComponent<NetLib::NetLibManager>();
    ASSERT_TRUE(net_->Init());
}

AddressableManager* HotfixTest::CreateManager() {
    engine::SceneObject* object = engine::SceneObject::Create("addressables");
    manager_ = object->AddComponent<AddressableManager>();
    EXPECT_EQ(AddressableManager::Instance(), manager_);
    manager_->Init();
    return manager_;
}

// Reads only catalogPath of the version, so a PackedVersion with nothing else filled in is enough,
// as in the kill test's child process.
content::Settings HotfixTest::SettingsFor(const PackedVersion& packaged, int maxConcurrentDownloads) const {
    content::Settings s;
    s.packagedCatalog = packaged.catalogPath;
    s.catalogCacheFolder = CatalogCacheFolder();
    s.bundleCacheFolder = BundleCacheFolder();
    s.catalogTimeoutMs = 20000;
    s.bundleTimeoutMs = 20000;
    s.maxConcurrentDownloads = maxConcurrentDownloads;
    s.caFile = caFile_;
    return s;
}

bool HotfixTest::InitContent(const PackedVersion& packaged, int maxConcurrentDownloads) {
    auto init = content::Addressables::InitializeAsync(SettingsFor(packaged, maxConcurrentDownloads));
    // An invalid handle also ends the wait, so it does not use up the whole timeout. Status is
    // read only if the wait ended in time.
    const bool done = RunUntil([&] { return init.IsDone() || !init.IsValid(); });
    const bool ok = done && init.Status() == content::OperationStatus::Succeeded;
    init.Release();
    return ok;
}

bool HotfixTest::RunUntil(const std::function<bool()>& pred, double seconds) {
    return FramesUntil(pred, seconds, 5);
}

// CreateManager must have run, because manager_ owns the task. True means only that the task ended
// within the time; whether it succeeded has to come from the task's own callback.
bool HotfixTest::RunTask(engine::Task<void> task, double seconds) {
    engine::TaskHandle handle = engine::StartTask(manager_, std::move(task));
    return RunUntil([&] { return !handle.IsRunning(); }, seconds);
}

// Both builds carry the same version string, so their catalogs share a file name and differ only
// in content and hash. The filler seeds differ too ('a' and 'b', 'l' and 'm'), so both bundles
// change between the versions.
TwoVersions HotfixTest::MakeTwoVersions(int bundleBytes) {
    TwoVersions v;
    const std::string version = ProjectConfig::CLIENT_INPACK_VERSION;
    v.packaged = BuildPack(dir_.path() / "v1", version, {{"default", true}, {"lua", true}},
                           {{"Assets/Data/Hero.bytes", "default", "{\"hero\":1}", {"Default"}},
                            {"Assets/Text/Intro.txt", "default", Filler(static_cast<std::size_t>(bundleBytes), 'a'), {"Default"}},
                            {"Assets/Scripts/Lua/Lua.bytes", "lua", Filler(static_cast<std::size_t>(bundleBytes), 'l'), {"Lua"}}});
    v.remote = BuildPack(dir_.path() / "v2", version, {{"default", true}, {"lua", true}},
                         {{"Assets/Data/Hero.bytes", "default", "{\"hero\":2}", {"Default"}},
                          {"Assets/Text/Intro.txt", "default", Filler(static_cast<std::size_t>(bundleBytes), 'b'), {"Default"}},
                          {"Assets/Scripts/Lua/Lua.bytes", "lua", Filler(static_cast<std::size_t>(bundleBytes), 'm'), {"Lua"}}});
    v.published = dir_.path() / "published";
    // A recursive copy without an overwrite or skip option fails on a file that exists, so the
    // folder is emptied first.
    std::filesystem::remove_all(v.published);
    std::filesystem::copy(v.remote.folder, v.published, std::filesystem::copy_options::recursive);
    // The newer files are already in place and skip_existing keeps them; this adds only the older
    // bundles whose names are not taken.
    std::filesystem::copy(v.packaged.folder / "bundles", v.published / "bundles",
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_existing);
    return v;
}

// Matches keep their order of arrival. The scene "*" is compared as a whole string and stands for
// any scene; it is not a pattern.
std::vector<BIEvent> HotfixTest::EventsOf(const std::string& action, const std::string& scene) const {
    std::vector<BIEvent> out;
    for (const auto& e : bi_)
        if (e.action == action && (scene == "*" || e.scene == scene)) out.push_back(e);
    return out;
}

}  // namespace hotfixtest
