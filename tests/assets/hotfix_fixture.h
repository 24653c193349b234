// Shared set-up of the hot-update and asset-loading tests: a fresh engine with a manual clock, the
// persistent folder and preference store in a temp folder, the "HT" channel pointed at a
// MultiHostCdn, a NetLibManager and an AddressableManager in the scene, and the BI events this
// subsystem sends recorded as they leave it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assets/addressable_manager.h"
#include "hotfix_cdn.h"
#include "net/net_lib_manager.h"
#include "platform/content/addressables.h"
#include "support/engine_fixture.h"
#include "support/temp_dir.h"

namespace hotfixtest {

struct BIEvent {
    std::string event, action, scene, msg;
    friend bool operator==(const BIEvent& a, const BIEvent& b) {
        return a.event == b.event && a.action == b.action && a.scene == b.scene && a.msg == b.msg;
    }
};
std::ostream& operator<<(std::ostream& os, const BIEvent& e);

// The packaged version the tests start from and the newer one on the network (same client version,
// as hot updates are): bundles "default" (label Default) and "lua" (label Lua), both remote.
struct TwoVersions {
    PackedVersion packaged;
    PackedVersion remote;
    // What the network folder holds: the newer catalog, and the bundles of both versions (a real
    // content network keeps the older bundles for clients that could not update their catalog).
    std::filesystem::path published;
};

class HotfixTest : public testsupport::EngineTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Points every channel at the CDN's first host and "HT" at all of them, then starts the
    // network manager.
    void StartNetwork(const MultiHostCdn& cdn) { StartNetwork(cdn.Origins()); }
    void StartNetwork(const std::vector<std::string>& hotfixHosts);
    // The AddressableManager component, Init()ed.
    AddressableManager* CreateManager();
    // Initialises the asset package on the packaged version (cached catalog first, as at boot).
    bool InitContent(const PackedVersion& packaged, int maxConcurrentDownloads = 4);
    content::Settings SettingsFor(const PackedVersion& packaged, int maxConcurrentDownloads = 4) const;

    // Runs frames until pred() holds; false after `seconds` of real time.
    bool RunUntil(const std::function<bool()>& pred, double seconds = 60);
    // Starts the task with the manager as owner and runs frames until it ends.
    bool RunTask(engine::Task<void> task, double seconds = 60);

    TwoVersions MakeTwoVersions(int bundleBytes = 4096);

    std::vector<BIEvent> EventsOf(const std::string& action, const std::string& scene = "*") const;

    // The persistent-data folder: below the test's temp folder unless a subclass chose one before SetUp.
    std::filesystem::path Persistent() const { return persistent_.empty() ? dir_.path() / "persistent" : persistent_; }
    std::filesystem::path BundleCacheFolder() const { return Persistent() / "bundle_cache"; }
    std::filesystem::path CatalogCacheFolder() const { return Persistent() / "content_catalogs"; }

    testsupport::TempDir dir_;
    std::filesystem::path persistent_;
    std::string caFile_;  // trusted roots of the package's https requests ("" the system's)
    NetLib::NetLibManager* net_ = nullptr;
    AddressableManager* manager_ = nullptr;
    std::vector<BIEvent> bi_;
};

// Deterministic filler for bundle contents.
std::string Filler(std::size_t bytes, char seed);

}  // namespace hotfixtest
