// Request rewriting (host rotation, gray-release folder) and the remote folder probe.
#include <gtest/gtest.h>

#include "assets/addressable_manager.h"
#include "boot/project_config.h"
#include "build_settings_values.h"
#include "hotfix_fixture.h"

namespace hotfixtest {
namespace {

// Placeholder host that RewriteRequest swaps for a real one. The cases build their urls from it so
// that they follow the configured value.
const std::string PREFIX = HARBEL_REMOTE_LOAD_PATH_PREFIX;
const std::string PACKAGED = ProjectConfig::CLIENT_INPACK_VERSION;

// Returns the value of the first header with exactly this name. A missing header and one with an
// empty value both give "", so comparing with "" does not tell the two apart.
std::string HeaderOf(const engine::WebRequestOptions& o, const std::string& name) {
    for (const auto& [n, v] : o.headers)
        if (n == name) return v;
    return "";
}

class RewriteTest : public HotfixTest {
protected:
    // The network is started from the CDN, so the three hosts must exist first. Three hosts give
    // the modulus behind the expected host numbers: request 3 lands on host 0 again.
    void SetUp() override {
        HotfixTest::SetUp();
        cdn_ = std::make_unique<MultiHostCdn>(3);
        StartNetwork(*cdn_);
    }
    void TearDown() override {
        // The base teardown runs while the CDN still exists; only then are the hosts dropped.
        // Swapping the two lines would take the hosts away from a network that is still up.
        HotfixTest::TearDown();
        cdn_.reset();
    }
    // Applies the rewrite to a fresh GET without sending it. The call is not free of effects: a
    // bundle url raises its entry in cacheDownloadTimes, so a second call with the same url gives
    // the next host.
    engine::WebRequestOptions Rewrite(const std::string& url) {
        auto o = engine::WebRequestOptions::Get(url);
        AddressableManager::RewriteRequest(o);
        return o;
    }
    std::string Base(int host) const { return net_->GetHotfixUrl(host); }
    std::unique_ptr<MultiHostCdn> cdn_;
};

TEST_F(RewriteTest, RepeatedBundleRequestsRotateThroughTheHosts) {
    const std::string url = PREFIX + "/remoteLoadFolder/bundles/default_0123.bundle";
    std::vector<std::string> got;
    // The number of earlier rewrites of this url, modulo three hosts, picks the host: 0, 1, 2, and
    // then 3 % 3 = 0.
    for (int i = 0; i < 4; ++i) got.push_back(Rewrite(url).url);
    const std::string path = "/" + PACKAGED + "/bundles/default_0123.bundle";
    EXPECT_EQ(got, (std::vector<std::string>{Base(0) + path, Base(1) + path, Base(2) + path, Base(0) + path}));
    // The counter is keyed by the url as it was before the rewrite, so all four requests share one
    // entry although their results differ.
    EXPECT_EQ(AddressableManager::cacheDownloadTimes[url], 4);
    // Another bundle starts on the first host.
    EXPECT_EQ(Rewrite(PREFIX + "/remoteLoadFolder/bundles/lua_1.bundle").url, Base(0) + "/" + PACKAGED + "/bundles/lua_1.bundle");
    // The fourth request logs the count from before its own increment, hence 3 and not 4.
    EXPECT_TRUE(LoggedContains(engine::LogType::Log, "[UrlPolling]retry times[3], remote url -> " + Base(0) + path));
}

TEST_F(RewriteTest, CatalogRequestsFollowTheRetryCountersAndTheGrayFolder) {
    ProjectConfig::SetREMOTE_HOTFIX_FOLDER("1.45.1_gray");
    // The two counters get different values so that a mix-up shows: the hash file must go to host
    // 1 and the json file to host 2.
    AddressableManager::checkHashRetryTimes = 1;
    AddressableManager::updateCatalogRetryTimes = 2;
    const auto hash = Rewrite(PREFIX + "/remoteLoadFolder/catalog_1.45.1.hash");
    EXPECT_EQ(hash.url, Base(1) + "/1.45.1_gray/catalog_1.45.1.hash");
    // Of the two catalog files only the json asks for gzip; the hash request goes out without the
    // header.
    EXPECT_EQ(HeaderOf(hash, "Accept-Encoding"), "");
    EXPECT_EQ(AddressableManager::cacheCatalogHashUrl, hash.url);
    const auto json = Rewrite(PREFIX + "/remoteLoadFolder/catalog_1.45.1.json");
    EXPECT_EQ(json.url, Base(2) + "/1.45.1_gray/catalog_1.45.1.json");
    EXPECT_EQ(HeaderOf(json, "Accept-Encoding"), "gzip");
    EXPECT_EQ(AddressableManager::cacheCatalogJsonUrl, json.url);
    // The counters, not the number of earlier requests, choose the host of catalog files.
    EXPECT_EQ(Rewrite(PREFIX + "/remoteLoadFolder/catalog_1.45.1.hash").url, Base(1) + "/1.45.1_gray/catalog_1.45.1.hash");
}

TEST_F(RewriteTest, OnlyUrlsUnderThePrefixAreRewritten) {
    struct Case {
        std::string url;
        std::string expected;  // "" = unchanged
    };
    // The rewritten rows each use a url of their own, so each count starts at zero and Base(0) is
    // expected throughout. A repeated url would move on to Base(1).
    const std::vector<Case> cases = {
        {"https://cdn.example.com/remoteLoadFolder/catalog_1.45.1.json", ""},
        {"http://127.0.0.1:1/remoteLoadFolder/bundles/a.bundle", ""},
        // The placeholder is a whole host name, not the start of a longer one.
        {PREFIX + ".example.com/remoteLoadFolder/bundles/a.bundle", ""},
        {PREFIX + "x/remoteLoadFolder/catalog_1.45.1.json", ""},
        // The placeholder folder is a whole path segment.
        {PREFIX + "/remoteLoadFolderX/bundles/a.bundle", Base(0) + "/remoteLoadFolderX/bundles/a.bundle"},
        {PREFIX + "/other/bundles/a.bundle", Base(0) + "/other/bundles/a.bundle"},
        {PREFIX + "/remoteLoadFolder", Base(0) + "/" + PACKAGED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const auto o = Rewrite(c.url);
        EXPECT_EQ(o.url, c.expected.empty() ? c.url : c.expected);
        // Only catalog files under the prefix get the gzip header.
        EXPECT_EQ(HeaderOf(o, "Accept-Encoding"), "");
        // Every https request carries the certificate check, rewritten or not (plain http has no
        // certificate, and a check would cost it its connection reuse).
        EXPECT_EQ(static_cast<bool>(o.certificate.accept), o.url.rfind("https://", 0) == 0);
    }
    // A url outside the prefix must not even get a counter entry.
    EXPECT_EQ(AddressableManager::cacheDownloadTimes.count("https://cdn.example.com/remoteLoadFolder/catalog_1.45.1.json"), 0u);
}

TEST_F(RewriteTest, AFolderThatIsNoPlainNameFallsBackToThePackagedVersion) {
    for (const std::string& bad : std::vector<std::string>{"../1.45.0", "a/b", "a\\b", "..", "gray\nHost: x", std::string("a\0b", 3), std::string("a\x7f"),
                                                                    "1.45.1?x", "1.45.1#x", "1.45 1", "%2e%2e", "1.45.1%2f", ".", "gr\xc3\xa4y", "a+b"}) {
        SCOPED_TRACE(bad);
        ProjectConfig::SetREMOTE_HOTFIX_FOLDER(bad);
        EXPECT_FALSE(AddressableManager::IsValidHotfixFolder(bad));
        EXPECT_EQ(Rewrite(PREFIX + "/remoteLoadFolder/bundles/a.bundle").url.find(Base(0) + "/" + PACKAGED + "/bundles/a.bundle"), 0u);
        AddressableManager::cacheDownloadTimes.clear();
    }
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "[GrayRelease]The remote hotfix folder [../1.45.0] is not a valid folder name"));
    // Control characters never reach the log as they are.
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "[gray\\x0aHost: x]"));
    for (const std::string& good : std::vector<std::string>{"1.45.1", "1.45.1_gray", "gray-2", "v.1"}) EXPECT_TRUE(AddressableManager::IsValidHotfixFolder(good)) << good;
}

TEST_F(RewriteTest, HotfixUrlWithVersion) {
    // The index wraps round the host count: 4 % 3 = 1.
    EXPECT_EQ(AddressableManager::GetHotfixUrlWithVersion("1.45.2", 4), Base(1) + "/1.45.2");
}

// ---------------------------------------------------------------- folder probe

struct ProbeCase {
    // Becomes the last part of the test name, so it must be unique and hold only letters, digits
    // or underscores.
    std::string name;
    std::string folder;
    // Hosts that refuse the connection. They never appear in expectedHosts, because no request
    // reaches them.
    std::vector<int> refused;
    std::vector<std::pair<int, Fault>> faults;  // host (-1: every host), fault
    bool publish = true;
    std::vector<int> expectedHosts;  // hosts that saw a probe, in order
    bool keeps = true;               // the folder stays; else the packaged version
};

void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }

class FolderProbeTest : public HotfixTest, public ::testing::WithParamInterface<ProbeCase> {};

// Runs one probe against a prepared CDN and checks the three results together: the folder that
// stays, the hosts asked, and the closing log line.
TEST_P(FolderProbeTest, SettlesTheFolder) {
    const ProbeCase& c = GetParam();
    MultiHostCdn cdn(3, c.refused);
    if (c.publish) cdn.Publish(c.folder, dir_.path());
    for (const auto& [host, f] : c.faults) {
        if (host < 0) cdn.AddFaultEverywhere(f);
        else cdn.AddFault(host, f);
    }
    StartNetwork(cdn);
    CreateManager();
    ProjectConfig::SetREMOTE_HOTFIX_FOLDER(c.folder);
    ASSERT_TRUE(RunTask(manager_->CheckRemoteHotfixFolder(), 30));
    EXPECT_EQ(ProjectConfig::REMOTE_HOTFIX_FOLDER(), c.keeps ? c.folder : PACKAGED);
    // The whole list is compared in order, so one probe too many fails as well as a missing one.
    EXPECT_EQ(cdn.HostsOf(""), c.expectedHosts);
    // Expected in each row, also where the folder was found or no probe was needed.
    EXPECT_TRUE(AddressableManager::IsReInstallOrGetHotfixFolderNetError);
    EXPECT_TRUE(LoggedContains(engine::LogType::Log, "[GrayRelease]CheckRemoteHotfixFolder finally use folder : " + (c.keeps ? c.folder : PACKAGED)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FolderProbeTest,
    ::testing::Values(ProbeCase{"Found", "1.45.1_gray", {}, {}, true, {0}, true},
                      ProbeCase{"NotFound", "1.45.1_gone", {}, {}, false, {0}, false},
                      ProbeCase{"ServerErrorOnEveryHost", "1.45.1_gray", {}, {{-1, {FileKind::Probe, 500}}}, true, {0, 1, 2}, false},
                      ProbeCase{"FirstHostRefused", "1.45.1_gray", {0}, {}, true, {1}, true},
                      ProbeCase{"AllHostsRefused", "1.45.1_gray", {0, 1, 2}, {}, true, {}, false},
                      ProbeCase{"ServerErrorOnceThenFound", "1.45.1_gray", {}, {{0, {FileKind::Probe, 503}}}, true, {0, 1}, true},
                      ProbeCase{"PackagedVersionNeedsNoProbe", PACKAGED, {}, {}, true, {}, true},
                      ProbeCase{"NotAPlainName", "../1.45.0", {}, {}, true, {}, false},
                      // Every 4xx answer means the folder is not there (no retry); 399 and 500 are errors.
                      ProbeCase{"Status400", "1.45.1_gray", {}, {{-1, {FileKind::Probe, 400}}}, true, {0}, false},
                      ProbeCase{"Status403", "1.45.1_gray", {}, {{-1, {FileKind::Probe, 403}}}, true, {0}, false},
                      ProbeCase{"Status499", "1.45.1_gray", {}, {{-1, {FileKind::Probe, 499}}}, true, {0}, false},
                      ProbeCase{"Status500OnceThenFound", "1.45.1_gray", {}, {{0, {FileKind::Probe, 500}}}, true, {0, 1}, true}),
    [](const ::testing::TestParamInfo<ProbeCase>& info) { return info.param.name; });

TEST_F(HotfixTest, FolderProbeMessages) {
    MultiHostCdn cdn(3);
    cdn.AddFaultEverywhere({FileKind::Probe, 500});
    StartNetwork(cdn);
    CreateManager();
    ProjectConfig::SetREMOTE_HOTFIX_FOLDER("1.45.1_gray");
    ASSERT_TRUE(RunTask(manager_->CheckRemoteHotfixFolder(), 30));
    EXPECT_TRUE(LoggedContains(engine::LogType::Log, "[GrayRelease]CheckRemoteHotfixFolder no userid"));
    // The count in brackets is the attempt out of the number of hosts. The wide comma belongs to
    // the logged text and must match byte for byte.
    EXPECT_TRUE(LoggedContains(engine::LogType::Log, "[GrayRelease]Check hotfix version url error，(1/3), net error: HTTP/1.1 500"));
    EXPECT_TRUE(LoggedContains(engine::LogType::Log, "[GrayRelease]Check hotfix version url error，(3/3), net error: "));
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "[GrayRelease]Hotfix url not found or request timeout，make gray version to inpack version"));
}

TEST_F(HotfixTest, AStalledProbeTimesOutAndTheNextHostAnswers) {
    MultiHostCdn cdn(3);
    cdn.Publish("1.45.1_gray", dir_.path());
    // Host 0 takes the probe but stalls, so only the timeout can move the check on to host 1.
    cdn.AddFault(0, {FileKind::Probe, 0, true});
    StartNetwork(cdn);
    CreateManager();
    ProjectConfig::SetREMOTE_HOTFIX_FOLDER("1.45.1_gray");
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(RunTask(manager_->CheckRemoteHotfixFolder(), 30));
    // A lower bound proves that the stall was really waited out. The upper bound comes from the
    // limit given to RunTask.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2900));
    EXPECT_EQ(cdn.HostsOf(""), (std::vector<int>{0, 1}));
    EXPECT_EQ(ProjectConfig::REMOTE_HOTFIX_FOLDER(), "1.45.1_gray");
    EXPECT_TRUE(LoggedContains(engine::LogType::Log, "[GrayRelease]The remote hotfix folder [1.45.1_gray] exist，use it!"));
}

}  // namespace
}  // namespace hotfixtest
