// The hot update end to end against the multi-host CDN: catalog check and update with retries,
// labelled downloads with progress, BI events, stopping downloads.
#include <gtest/gtest.h>

#include "assets/addressable_loader.h"
#include "assets/addressable_manager.h"
#include "boot/project_config.h"
#include "hotfix_fixture.h"
#include "platform/content/bundle_cache.h"
#include "platform/content/digest.h"
#include "platform/engine/preference_store.h"
#include "platform/engine/time.h"
#include "support/temp_dir.h"
#include "telemetry/cs_bi_manager.h"

#include <rapidjson/document.h>

namespace hotfixtest {
namespace {

// The version is both the CDN folder and part of the catalog file name, so Publish, HashUrl,
// JsonUrl and the cache file checks must all use this one value.
const std::string PACKAGED = ProjectConfig::CLIENT_INPACK_VERSION;
// The order shows in the log: the labels are written in turn with a comma after each, which is why
// a test expects "Default, Lua, ".
const AddressableManager::LabelList LABELS = {AddressableLabel::Default, AddressableLabel::Lua};

// One call of the progress callback. The total is in bytes, since the tests compare it with sums
// of bundle sizes.
struct Progress {
    float fraction;
    double total;
};

// Starts each test with a client that has the packaged content while the CDN already offers the
// newer version. The CDN has three hosts, as many as there are catalog attempts, so a run that
// fails throughout visits hosts 0, 1 and 2 once each.
class TryHotfixTest : public HotfixTest {
protected:
    // The order matters: the CDN must exist and hold its files before the network is started on
    // it, and content is initialised last, from the packaged version, so that the first check
    // finds something newer.
    void SetUp() override {
        HotfixTest::SetUp();
        versions_ = MakeTwoVersions();
        cdn_ = std::make_unique<MultiHostCdn>(3);
        cdn_->Publish(PACKAGED, versions_.published);
        StartNetwork(*cdn_);
        CreateManager();
        ASSERT_TRUE(InitContent(versions_.packaged));
    }
    // The base fixture is taken down while the CDN still exists, so nothing it shuts down can
    // reach a destroyed server.
    void TearDown() override {
        HotfixTest::TearDown();
        cdn_.reset();
    }

    // Runs TryHotfix to its end; the results it reported.
    std::vector<bool> Hotfix() {
        // Clearing first lets a test call this twice and see only the latest run. Results are
        // collected in a list rather than one bool, so {true} also proves that the callback ran
        // exactly once.
        results_.clear();
        progress_.clear();
        // EXPECT and not ASSERT, because a failing ASSERT returns without a value and this method
        // returns a vector.
        EXPECT_TRUE(RunTask(manager_->TryHotfix(
            LABELS, [this](bool ok) { results_.push_back(ok); },
            [this](float f, double total) { progress_.push_back({f, total}); })));
        return results_;
    }

    std::string HashUrl(int host) const { return net_->GetHotfixUrl(host) + "/" + PACKAGED + "/catalog_" + PACKAGED + ".hash"; }
    std::string JsonUrl(int host) const { return net_->GetHotfixUrl(host) + "/" + PACKAGED + "/catalog_" + PACKAGED + ".json"; }
    // Bytes of the two bundles behind LABELS in the new version. Tests compare this with ==
    // because whole byte counts of this size are exact in a double.
    double RemoteTotal() const {
        return static_cast<double>(versions_.remote.bundleSize.at("default") + versions_.remote.bundleSize.at("lua"));
    }
    // The same sum for the version the client starts with, which is what gets downloaded when the
    // catalog could not be replaced.
    double PackagedTotal() const {
        return static_cast<double>(versions_.packaged.bundleSize.at("default") + versions_.packaged.bundleSize.at("lua"));
    }
    // Every bundle of the version is in the cache and passes its check.
    void ExpectCached(const PackedVersion& v) {
        // The hash serves twice: with the name it gives the place of the cache entry, and it must
        // equal the MD5 of the stored file. A failed ASSERT here leaves only this helper, and the
        // calling test goes on.
        for (const auto& [name, hash] : v.bundleHash) {
            const auto file = content::BundleCache::EntryFile(name, hash);
            ASSERT_TRUE(std::filesystem::exists(file)) << name;
            EXPECT_EQ(content::Md5Hex(testsupport::ReadFile(file)), hash) << name;
        }
    }
    std::optional<std::string> Text(const std::string& key) {
        std::optional<std::string> text;
        // A separate flag is needed because an empty optional is a possible answer too; waiting
        // for text to be filled would never end when the load fails.
        bool done = false;
        AddressableLoader::LoadText(key, std::nullopt, [&](const std::optional<std::string>& t) {
            text = t;
            done = true;
        });
        EXPECT_TRUE(RunUntil([&] { return done; }));
        return text;
    }

    TwoVersions versions_;
    std::unique_ptr<MultiHostCdn> cdn_;
    std::vector<bool> results_;
    std::vector<Progress> progress_;
};

TEST_F(TryHotfixTest, UpdatesTheCatalogAndDownloadsTheLabels) {
    EXPECT_EQ(Hotfix(), std::vector<bool>{true});
    // The new catalog is in the catalog cache.
    EXPECT_EQ(content::Md5Hex(testsupport::ReadFile(CatalogCacheFolder() / ("catalog_" + PACKAGED + ".json"))), versions_.remote.catalogHash);
    // The .hash file holds the MD5 of the .json file as plain text, so both cached files are
    // compared with the same value.
    EXPECT_EQ(testsupport::ReadFile(CatalogCacheFolder() / ("catalog_" + PACKAGED + ".hash")), versions_.remote.catalogHash);
    ExpectCached(versions_.remote);
    // Progress: never back, ends at (1, total).
    ASSERT_GE(progress_.size(), 2u);
    // Equal neighbours are allowed, since a frame may pass without new bytes.
    for (std::size_t i = 1; i < progress_.size(); ++i) EXPECT_GE(progress_[i].fraction, progress_[i - 1].fraction) << i;
    for (const auto& p : progress_) EXPECT_EQ(p.total, RemoteTotal());
    EXPECT_EQ(progress_.back().fraction, 1.0f);
    // Exactly these events.
    const std::string reach = AddressableManager::Reachability();
    // The whole list is compared, so an extra or reordered event fails too. oldHash is blank
    // because this client has not stored a catalog hash yet, and both URLs name host 0 because the
    // first attempt succeeded.
    EXPECT_EQ(bi_, (std::vector<BIEvent>{
                       {"net", "addr", "up_ok",
                        "oldHash=, newHash=" + versions_.remote.catalogHash + ", \nhashUrl=" + HashUrl(0) + ", jsonUrl=" + JsonUrl(0) + ", \nips=[]"},
                       {"net", "addr", "hdl_ok", "Download success " + reach},
                   }));
    // The hash is also kept in the preferences, beside the cached catalog files.
    EXPECT_EQ(engine::PreferenceStore::Shared().GetString(AddressableManager::CacheCatalogHashKey), versions_.remote.catalogHash);
    // Catalog files asked for gzip, bundles for transport compression, the hash for neither.
    for (const auto& r : cdn_->Requests())
        EXPECT_EQ(r.acceptEncoding, EndsWith(r.path, ".json") ? "gzip" : EndsWith(r.path, ".bundle") ? "gzip, deflate" : "") << r.path;
    // The new content is what loads now, and nothing stays referenced.
    EXPECT_EQ(Text("Data/Hero.bytes"), std::optional<std::string>("{\"hero\":2}"));
    EXPECT_EQ(content::Addressables::ActiveOperationCount(), 0);
    // The retry counter and the download times are static and outlive a run, so a finished hotfix
    // must leave them at their starting state for the next one.
    EXPECT_EQ(AddressableManager::checkHashRetryTimes, 0);
    EXPECT_TRUE(AddressableManager::cacheDownloadTimes.empty());
    // (1/3) is the first of three possible attempts: with a healthy CDN neither the check nor the
    // update needs another.
    EXPECT_TRUE(LoggedContains(engine::LogType::Log, "AddressableManager Check Catalog (1/3)"));
    EXPECT_TRUE(LoggedContains(engine::LogType::Log, "AddressableManager Update Catalog (1/3)"));
    EXPECT_TRUE(LoggedContains(engine::LogType::Log, "AddressableManager update catalog successful"));
    EXPECT_TRUE(LoggedContains(engine::LogType::Log, "AddressableManager TryHotfix: Default, Lua, "));
    EXPECT_TRUE(LoggedContains(engine::LogType::Log, "AddressableManager download success"));
}

// The other tests read the events from the fixture's list; this one follows them into the real
// CSBIManager component and reads the JSON records it queued.
TEST_F(TryHotfixTest, TheEventsReachTheBILogger) {
    engine::SceneObject* object = engine::SceneObject::Create("bi");
    CSBIManager* bi = object->AddComponent<CSBIManager>();
    CSBIManager::Options options;
    // The logger's cache file goes into the test's own temporary folder, so no records from
    // another run are picked up.
    options.cacheFile = dir_.path() / "bi_cache.json";
    bi->SetOptions(options);
    // The hook drops each post without calling PostDone, so no post is ever confirmed and the
    // records can still be read from Entries() after the hotfix.
    bi->SetPostHookForTests([](const CSBIManager::Post&, CSBIManager::PostDone) {});  // the collector never answers
    ASSERT_EQ(Hotfix(), std::vector<bool>{true});
    std::vector<std::string> scenes;
    for (const auto& entry : bi->Entries()) {
        for (const auto& record : entry.messageList) {
            rapidjson::Document d;
            d.Parse(record.c_str());
            // This must be an ASSERT: indexing a rapidjson value that is not an object is a failed
            // assertion inside the library, not a test failure.
            ASSERT_TRUE(d.IsObject()) << record;
            EXPECT_STREQ(d["event"].GetString(), "net");
            scenes.push_back(d["scene"].GetString());
            if (scenes.back() == "hdl_ok") {
                EXPECT_EQ(std::string(d["msg"].GetString()), "Download success " + AddressableManager::Reachability());
            }
        }
    }
    // Each event must arrive once and in order, the catalog update before the bundle download.
    EXPECT_EQ(scenes, (std::vector<std::string>{"up_ok", "hdl_ok"}));
}

// The first run brings the catalog and bundles up to date. Events and requests are then cleared,
// so everything checked below belongs to the second run.
TEST_F(TryHotfixTest, NothingToDownloadGivesTrueWithoutProgress) {
    ASSERT_EQ(Hotfix(), std::vector<bool>{true});
    bi_.clear();
    cdn_->ClearRequests();
    EXPECT_EQ(Hotfix(), std::vector<bool>{true});
    EXPECT_TRUE(progress_.empty());
    // bi_.front() is evaluated only when the expectation fails, that is when the list has an
    // element, so the empty list of a passing run is not touched.
    EXPECT_TRUE(bi_.empty()) << bi_.front();
    EXPECT_EQ(cdn_->RequestsEndingWith(".bundle").size(), 0u);
    // The small hash file is enough to see that the catalog is current, so the catalog itself is
    // not fetched again.
    EXPECT_EQ(cdn_->RequestsEndingWith(".json").size(), 0u);
    EXPECT_TRUE(LoggedContains(engine::LogType::Log, "AddressableManager catalog is already up to date, no need to update"));
    EXPECT_TRUE(LoggedContains(engine::LogType::Log, "AddressableManager hotfix nothing to download"));
}

// One row of the failure matrix: a fault, the result TryHotfix must report under it, and the
// events it must send on the way.
struct FailureCase {
    std::string name;
    Fault fault;  // on every host
    bool result;
    std::vector<std::string> scenes;  // the events' (action or scene) in order
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one TryHotfixTest already has.
class TryHotfixFailureTest : public TryHotfixTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(TryHotfixFailureTest, Outcome) {
    const FailureCase& c = GetParam();
    // The fault is added after SetUp, so the client has its packaged content in place and only the
    // hotfix meets the failure.
    cdn_->AddFaultEverywhere(c.fault);
    EXPECT_EQ(Hotfix(), std::vector<bool>{c.result});
    std::vector<std::string> got;
    // Some events carry their name in the action and leave the scene empty. For example {"net",
    // "addr", "ck_f"} gives "ck_f", while {"net", "ck_cat_f", ""} gives "ck_cat_f".
    for (const auto& e : bi_) got.push_back(e.scene.empty() ? e.action : e.scene);
    EXPECT_EQ(got, c.scenes);
    EXPECT_EQ(content::Addressables::ActiveOperationCount(), 0);
}

// Only failing bundles make the result false. When the hash or the catalog fails, three attempts
// are reported one by one, then a single closing event, and the download still ends with hdl_ok
// from the catalog already present. The cut answers show that a transfer broken off midway counts
// like an HTTP error.
INSTANTIATE_TEST_SUITE_P(
    Matrix, TryHotfixFailureTest,
    ::testing::Values(
        // No check succeeds: the packaged catalog's bundles are still downloaded.
        FailureCase{"HashFailsEverywhere", {FileKind::Hash, 500}, true, {"ck_f", "ck_f", "ck_f", "ck_cat_f", "hdl_ok"}},
        FailureCase{"CatalogFailsEverywhere", {FileKind::Json, 500}, true, {"up_f", "up_f", "up_f", "up_cat_f", "hdl_ok"}},
        FailureCase{"BundlesFailEverywhere", {FileKind::Bundle, 500}, false, {"up_ok", "hdl_f", "cache"}},
        FailureCase{"CutBundles", {FileKind::Bundle, 0, false, 10}, false, {"up_ok", "hdl_f", "cache"}},
        FailureCase{"CutCatalog", {FileKind::Json, 0, false, 0}, true, {"up_f", "up_f", "up_f", "up_cat_f", "hdl_ok"}}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST_F(TryHotfixTest, FailedChecksWalkTheHostsAndReportTheirUrls) {
    cdn_->AddFaultEverywhere({FileKind::Hash, 500});
    EXPECT_EQ(Hotfix(), std::vector<bool>{true});
    // A failed check moves on to the next host, so the three attempts ask hosts 0, 1 and 2 once
    // each.
    EXPECT_EQ(cdn_->HostsOf(".hash"), (std::vector<int>{0, 1, 2}));
    const std::string reach = AddressableManager::Reachability();
    EXPECT_EQ(EventsOf("addr", "ck_f"), (std::vector<BIEvent>{{"net", "addr", "ck_f", "url=" + HashUrl(0) + ", ips=[]"},
                                                                {"net", "addr", "ck_f", "url=" + HashUrl(1) + ", ips=[]"},
                                                                {"net", "addr", "ck_f", "url=" + HashUrl(2) + ", ips=[]"}}));
    // Sent once, after the third failed check, with the name in the action and the network state
    // in the message.
    EXPECT_EQ(EventsOf("ck_cat_f"), (std::vector<BIEvent>{{"net", "ck_cat_f", "", "net" + reach}}));
    // The labels came from the catalog the client had.
    ExpectCached(versions_.packaged);
    // The total matches the packaged bundles and the text still reads hero 1, so the failed check
    // left the old catalog in use.
    EXPECT_EQ(progress_.back().total, PackagedTotal());
    EXPECT_EQ(Text("Data/Hero.bytes"), std::optional<std::string>("{\"hero\":1}"));
}

TEST_F(TryHotfixTest, FailedUpdatesWalkTheHostsAndReportTheHashes) {
    cdn_->AddFaultEverywhere({FileKind::Json, 500});
    EXPECT_EQ(Hotfix(), std::vector<bool>{true});
    // Every retry begins with a new check; the check succeeded, so it stays on the first host.
    EXPECT_EQ(cdn_->HostsOf(".hash"), (std::vector<int>{0, 0, 0}));
    // The catalog requests walk the hosts while the hash requests stay on host 0, so the two kinds
    // of file keep separate host positions.
    EXPECT_EQ(cdn_->HostsOf(".json"), (std::vector<int>{0, 1, 2}));
    const auto f = EventsOf("addr", "up_f");
    ASSERT_EQ(f.size(), 3u);
    // With no catalog fetched, the new hash is reported as the word "empty". The next attempt
    // gives that word as its old hash, so only the first message has a blank oldHash. Between the
    // messages jsonUrl moves from host 0 to 1 to 2 and hashUrl stays the same.
    EXPECT_EQ(f[0].msg, "oldHash=, newHash=empty, \nhashUrl=" + HashUrl(0) + ", jsonUrl=" + JsonUrl(0) + ", \nips=[]");
    EXPECT_EQ(f[1].msg, "oldHash=empty, newHash=empty, \nhashUrl=" + HashUrl(0) + ", jsonUrl=" + JsonUrl(1) + ", \nips=[]");
    EXPECT_EQ(f[2].msg, "oldHash=empty, newHash=empty, \nhashUrl=" + HashUrl(0) + ", jsonUrl=" + JsonUrl(2) + ", \nips=[]");
    EXPECT_EQ(EventsOf("up_cat_f"), (std::vector<BIEvent>{{"net", "up_cat_f", "", "net" + AddressableManager::Reachability()}}));
    // The third attempt is the last one: (3/3) is logged and up_cat_f follows.
    EXPECT_TRUE(LoggedContains(engine::LogType::Log, "AddressableManager Update Catalog (3/3)"));
}

TEST_F(TryHotfixTest, FailedBundlesRetryOnTheNextHostsThenReportTheError) {
    cdn_->AddFaultEverywhere({FileKind::Bundle, 500});
    EXPECT_EQ(Hotfix(), std::vector<bool>{false});
    // Each bundle: its first attempt and the package's two retries, one per host.
    const std::string luaFile = versions_.remote.bundleFile.at("lua");
    // Filtering by one bundle's file name keeps the requests for the other bundle out of the host
    // order.
    EXPECT_EQ(cdn_->HostsOf(luaFile), (std::vector<int>{0, 1, 2}));
    const auto failed = EventsOf("addr", "hdl_f");
    ASSERT_EQ(failed.size(), 1u);
    // rfind with position 0 can match only at the start, so this is a prefix test: the HTTP status
    // comes first, the network state last, and the text between them is left open.
    EXPECT_EQ(failed[0].msg.rfind("Download failed HTTP/1.1 500", 0), 0u) << failed[0].msg;
    EXPECT_TRUE(EndsWith(failed[0].msg, AddressableManager::Reachability()));
    // Occupied is 0 because no bundle reached the cache; the second number is the full size the
    // new catalog asks for. The cast to an integer matters, since std::to_string on a double would
    // append six decimals.
    EXPECT_EQ(EventsOf("addr", "cache"), (std::vector<BIEvent>{{"net", "addr", "cache", "Cache occupied 0 after " + std::to_string(static_cast<long long>(RemoteTotal())) + " downloaded"}}));
}

// Callbacks belong to the caller, so an exception from one is logged and must not end the task. As
// neither callback records anything here, success is read from the cache.
TEST_F(TryHotfixTest, CallbacksThatThrowAreLoggedAndTheUpdateGoesOn) {
    EXPECT_TRUE(RunTask(manager_->TryHotfix(
        LABELS, [](bool) { throw std::runtime_error("result boom"); }, [](float, double) { throw std::runtime_error("progress boom"); })));
    EXPECT_TRUE(LoggedContains(engine::LogType::Exception, "result boom"));
    EXPECT_TRUE(LoggedContains(engine::LogType::Exception, "progress boom"));
    ExpectCached(versions_.remote);
    EXPECT_EQ(content::Addressables::ActiveOperationCount(), 0);
}

// Uses the base fixture, because the SetUp of TryHotfixTest would already have started the network
// on a CDN without TLS.
TEST_F(HotfixTest, HttpsHostsAreCheckedForTheHostTheRequestGoesTo) {
    // The check is attached after the rewriting: the placeholder host has no certificate, so a check
    // for it would refuse every real host. Host 0's certificate names another host: refused, and
    // the package's retry goes to the next host.
    const TwoVersions versions = MakeTwoVersions();
    MultiHostCdn cdn(3, {}, true, {0});
    cdn.Publish(PACKAGED, versions.published);
    // The CA file has to be written and set before StartNetwork, so that the certificates of the
    // test hosts can be verified from the first request.
    caFile_ = testsupport::TestCertificateAuthority::Shared().WriteCaFile(dir_.path()).string();
    StartNetwork(cdn);
    CreateManager();
    ASSERT_TRUE(InitContent(versions.packaged));
    std::vector<bool> results;
    // The progress callback is optional: nullptr is accepted.
    ASSERT_TRUE(RunTask(manager_->TryHotfix(LABELS, [&](bool ok) { results.push_back(ok); }, nullptr)));
    EXPECT_EQ(results, std::vector<bool>{true});
    EXPECT_GT(cdn.TlsHandshakeFailures(0), 0);
    // Without this line the loop below would also pass when there were no requests at all. A
    // refused handshake ends before any HTTP request is sent, so host 0 must not appear among
    // them.
    EXPECT_FALSE(cdn.RequestsEndingWith(".bundle").empty());
    for (const auto& r : cdn.Requests()) EXPECT_NE(r.host, 0) << r.path;
    // The first catalog check went to host 0 and was refused; the retry on host 1 succeeded.
    EXPECT_EQ(EventsOf("addr", "ck_f").size(), 1u);
    EXPECT_EQ(EventsOf("addr", "up_ok").size(), 1u);
    for (const auto& [name, hash] : versions.remote.bundleHash) EXPECT_TRUE(content::BundleCache::IsCached(name, hash, versions.remote.bundleSize.at(name))) << name;
}

// ---------------------------------------------------------------- TryDownload and stopping

TEST_F(TryHotfixTest, TryDownloadWithoutCatalogCheck) {
    // TryDownload is called on the class and leaves the catalog alone: no .hash request is made,
    // and the packaged bundles are fetched although the CDN has newer ones.
    std::vector<bool> results;
    std::vector<Progress> progress;
    ASSERT_TRUE(RunTask(AddressableManager::TryDownload(
        LABELS, [&](bool ok) { results.push_back(ok); }, [&](float f, double t) { progress.push_back({f, t}); })));
    EXPECT_EQ(results, std::vector<bool>{true});
    EXPECT_EQ(cdn_->RequestsEndingWith(".hash").size(), 0u);
    ExpectCached(versions_.packaged);
    EXPECT_EQ(progress.back().fraction, 1.0f);
    // The download alone reports ndl_ok, where the same step within a hotfix reports hdl_ok.
    EXPECT_EQ(bi_, (std::vector<BIEvent>{{"net", "addr", "ndl_ok", "Download success " + AddressableManager::Reachability()}}));
    // Again: nothing left.
    results.clear();
    progress.clear();
    ASSERT_TRUE(RunTask(AddressableManager::TryDownload(
        LABELS, [&](bool ok) { results.push_back(ok); }, [&](float f, double t) { progress.push_back({f, t}); })));
    EXPECT_EQ(results, std::vector<bool>{true});
    // With everything cached the result is still true, but progress is not called even once.
    EXPECT_TRUE(progress.empty());
    EXPECT_TRUE(LoggedContains(engine::LogType::Log, "AddressableManager nothing to download"));
}

TEST_F(TryHotfixTest, TryDownloadFailureReportsNdlF) {
    cdn_->AddFaultEverywhere({FileKind::Bundle, 404});
    std::vector<bool> results;
    ASSERT_TRUE(RunTask(AddressableManager::TryDownload(LABELS, [&](bool ok) { results.push_back(ok); }, nullptr)));
    EXPECT_EQ(results, std::vector<bool>{false});
    // Unlike hdl_f in a hotfix, the message has no HTTP status, and no cache event follows.
    EXPECT_EQ(bi_, (std::vector<BIEvent>{{"net", "addr", "ndl_f", "Download failed " + AddressableManager::Reachability()}}));
    EXPECT_EQ(content::Addressables::ActiveOperationCount(), 0);
}

TEST_F(TryHotfixTest, ASecondTryDownloadAsyncStopsTheFirstAndLeavesNoLiveHandles) {
    // The slow answers keep the first download running long enough for the second call to
    // interrupt it.
    cdn_->AddFaultEverywhere({FileKind::Bundle, 0, false, -1, 64, 5, 2});  // the first two bundle answers crawl
    int firstCalls = 0, secondResults = 0;
    bool secondOk = false;
    // Both callbacks of the first download add to one counter, so a late call of either kind
    // shows.
    manager_->TryDownloadAsync(LABELS, [&](bool) { ++firstCalls; }, [&](float, double) { ++firstCalls; });
    // Progress may already have been reported inside the call above. Taking the count here makes
    // the later comparison prove that progress also came from the frames run since.
    const int beforeProgress = firstCalls;
    // Waits until both bundles have been requested, so the stop happens in the middle of real
    // transfers.
    ASSERT_TRUE(RunUntil([&] { return cdn_->RequestsEndingWith(".bundle").size() >= 2; }));
    Frames(2);
    const int firstProgressCalls = firstCalls;
    EXPECT_GT(firstProgressCalls, beforeProgress);
    manager_->TryDownloadAsync(LABELS, [&](bool ok) {
        ++secondResults;
        secondOk = ok;
    }, nullptr);
    ASSERT_TRUE(RunUntil([&] { return secondResults > 0; }));
    EXPECT_TRUE(secondOk);
    EXPECT_EQ(firstCalls, firstProgressCalls);  // the stopped one never called back again
    // Two more frames give a repeated result the chance to show up before the count is checked.
    Frames(2);
    EXPECT_EQ(secondResults, 1);
    // The running download is held in a static member, which must not still be running once the
    // second download has ended.
    EXPECT_FALSE(AddressableManager::downloadCoroutine.IsRunning());
    EXPECT_EQ(content::Addressables::ActiveOperationCount(), 0);
    ExpectCached(versions_.packaged);
}

TEST_F(TryHotfixTest, AStoppedDownloadReleasesItsHandleAndNeverCallsBack) {
    // Stalled answers never complete, so the download cannot end by itself and only the stop can
    // release its handle.
    cdn_->AddFaultEverywhere({FileKind::Bundle, 0, true});  // bundles stall
    int calls = 0;
    manager_->TryDownloadAsync(LABELS, [&](bool) { ++calls; }, nullptr);
    // Both conditions are needed: an operation must be open and a bundle request must have reached
    // the CDN, otherwise the stop could come before there is anything to release.
    ASSERT_TRUE(RunUntil([&] { return content::Addressables::ActiveOperationCount() > 0 && !cdn_->RequestsEndingWith(".bundle").empty(); }));
    manager_->StopDownloadCoroutine();
    Frames(2);
    EXPECT_EQ(content::Addressables::ActiveOperationCount(), 0);
    EXPECT_FALSE(AddressableManager::downloadCoroutine.IsRunning());
    // Stopping is silent: the result callback gets neither true nor false.
    EXPECT_EQ(calls, 0);
}

// ---------------------------------------------------------------- sizes and checks

TEST_F(TryHotfixTest, DownloadSizes) {
    // -1 means not answered yet. Zero would not do as the marker, because it is the real answer
    // for an unknown label further down.
    double async = -1;
    manager_->GetDownloadSizeAsync(LABELS, [&](double b) { async = b; });
    ASSERT_TRUE(RunUntil([&] { return async >= 0; }));
    EXPECT_EQ(async, PackagedTotal());
    // The blocking form answers at once, without running a frame.
    const auto frame = engine::Time::frameCount();
    EXPECT_EQ(AddressableManager::GetDownloadSizeSync(LABELS), PackagedTotal());
    EXPECT_EQ(engine::Time::frameCount(), frame);
    // An unknown label gives size 0 and an error in the log instead of an exception. The blocking
    // and the asynchronous form log different prefixes, so each is checked with its own text.
    EXPECT_EQ(AddressableManager::GetDownloadSizeSync({"NoSuchLabel"}), 0.0);
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "[Addressable]Get Download size sync error : 下面某个标签可能在catalog中不存在，请与程序确认, NoSuchLabel, "));
    async = -1;
    manager_->GetDownloadSizeAsync({"NoSuchLabel"}, [&](double b) { async = b; });
    ASSERT_TRUE(RunUntil([&] { return async >= 0; }));
    EXPECT_EQ(async, 0.0);
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "[Addressable]Get Download size error : 下面某个标签可能在catalog中不存在，请与程序确认, NoSuchLabel, "));
    EXPECT_EQ(content::Addressables::ActiveOperationCount(), 0);
}

// Goes through the three outcomes in turn: a newer catalog, an up-to-date one after a hotfix, and
// a failed check.
TEST_F(TryHotfixTest, CheckCatalogReportsANewerCatalog) {
    std::vector<bool> results;
    manager_->CheckCatalogWithoutUpdate([&](bool newer) { results.push_back(newer); });
    ASSERT_TRUE(RunUntil([&] { return !results.empty(); }));
    EXPECT_EQ(results, std::vector<bool>{true});
    // Here the event's name is the action and the scene is empty.
    EXPECT_EQ(bi_, (std::vector<BIEvent>{{"net", "need_up_ct", "", "empty"}}));
    EXPECT_TRUE(LoggedContains(engine::LogType::Log, "AddressableManager catalog result:catalog_" + PACKAGED));
    EXPECT_TRUE(LoggedContains(engine::LogType::Log, "AddressableManager Need Update Catalog"));
    ASSERT_EQ(Hotfix(), std::vector<bool>{true});
    bi_.clear();
    results.clear();
    manager_->CheckCatalogWithoutUpdate([&](bool newer) { results.push_back(newer); });
    ASSERT_TRUE(RunUntil([&] { return !results.empty(); }));
    EXPECT_EQ(results, std::vector<bool>{false});
    EXPECT_TRUE(bi_.empty());
    // A failed check gives false just as an up-to-date catalog does; only the ck_f event tells
    // them apart. There is one event, for host 0, so this check makes a single attempt and does
    // not walk the hosts.
    cdn_->AddFaultEverywhere({FileKind::Hash, 502});
    results.clear();
    manager_->CheckCatalogWithoutUpdate([&](bool newer) { results.push_back(newer); });
    ASSERT_TRUE(RunUntil([&] { return !results.empty(); }));
    EXPECT_EQ(results, std::vector<bool>{false});
    EXPECT_EQ(bi_, (std::vector<BIEvent>{{"net", "addr", "ck_f", "url=" + HashUrl(0) + ", ips=[]"}}));
    EXPECT_EQ(content::Addressables::ActiveOperationCount(), 0);
}

}  // namespace
}  // namespace hotfixtest
