// A catalog that this app cannot serve never becomes the catalog of a later start: a downloaded
// one naming a packaged bundle the app lacks is refused, such a cached one is dropped at start,
// and an update whose content never arrived goes back to the catalog in use before it.
#include <gtest/gtest.h>

#include <filesystem>

#include "content_fixture.h"
#include "platform/content/addressables.h"
#include "platform/content/catalog_files.h"

namespace fs = std::filesystem;
using namespace content;
using contenttest::BuildVersion;
using contenttest::BuiltVersion;
using contenttest::Cdn;

namespace {

class CatalogFallbackTest : public contenttest::ContentTest {
protected:
    // v1 packaged: a packaged bundle and a remote one. A CDN version of the same client version
    // changes the remote bundle's text; `badPublish` marks that changed bundle as packaged.
    void SetUp() override {
        ContentTest::SetUp();
        v1_ = BuildVersion(dir_ / "packaged", "1.0.0", {{"builtin", false}, {"default", true}},
                           {{"Assets/Data/local.txt", "text", "builtin", "packaged text", {"Builtin"}},
                            {"Assets/Data/hello.txt", "text", "default", "hello v1", {"Default"}}});
    }

    BuiltVersion Publish(const std::string& folder, const std::string& hello, bool badPublish) {
        return BuildVersion(dir_ / folder, "1.0.0", {{"builtin", false}, {"default", !badPublish}},
                            {{"Assets/Data/local.txt", "text", "builtin", "packaged text", {"Builtin"}},
                             {"Assets/Data/hello.txt", "text", "default", hello, {"Default"}}});
    }

    void Init() {
        auto init = Addressables::InitializeAsync(SettingsFor(v1_));
        ASSERT_TRUE(Finish(init));
        ASSERT_EQ(init.Status(), OperationStatus::Succeeded);
        init.Release();
    }

    // A new process: the package forgets everything, the content network stays where it was.
    void Restart() {
        Addressables::ResetForTests();
        if (cdn_) UseCdn(*cdn_);
        Init();
    }

    void Serve(Cdn& cdn) {
        cdn_ = &cdn;
        UseCdn(cdn);
    }

    std::string InUse() { return Addressables::ResourceLocators().at(0)->catalogHash(); }

    OperationStatus Update() {
        auto check = Addressables::CheckForCatalogUpdates();
        EXPECT_TRUE(Finish(check));
        EXPECT_EQ(check.Status(), OperationStatus::Succeeded);
        check.Release();
        auto update = Addressables::UpdateCatalogs();
        EXPECT_TRUE(Finish(update));
        const OperationStatus status = update.Status();
        if (status == OperationStatus::Failed) error_ = update.OperationException()->ToString();
        update.Release();
        return status;
    }

    bool Download() {
        auto d = Addressables::DownloadDependenciesAsync(std::vector<std::string>{"Default"});
        EXPECT_TRUE(Finish(d));
        const bool ok = d.Status() == OperationStatus::Succeeded;
        d.Release();
        return ok;
    }

    fs::path Cache(const std::string& name) { return Addressables::CatalogCacheFolder() / name; }

    BuiltVersion v1_;
    std::string error_;
    Cdn* cdn_ = nullptr;
};

TEST_F(CatalogFallbackTest, ABadPublishIsRefusedAndEveryLaterStartRunsOnTheCatalogInUse) {
    const BuiltVersion bad = Publish("cdn", "hello bad", true);
    Cdn cdn(dir_ / "cdn");
    Serve(cdn);
    Init();
    EXPECT_EQ(Update(), OperationStatus::Failed);
    EXPECT_NE(error_.find("packaged bundle default"), std::string::npos) << error_;
    EXPECT_NE(error_.find("is not in the app"), std::string::npos) << error_;
    EXPECT_EQ(InUse(), v1_.catalogHash);
    EXPECT_FALSE(fs::exists(Cache("catalog_1.0.0.json")));
    for (int start = 0; start < 2; ++start) {
        Restart();
        EXPECT_EQ(InUse(), v1_.catalogHash) << "start " << start;
        EXPECT_EQ(Addressables::DroppedCachedCatalog(), "");
    }
    // The fixed publish goes through.
    Publish("cdn", "hello fixed", false);
    EXPECT_EQ(Update(), OperationStatus::Succeeded) << error_;
    EXPECT_TRUE(Download());
    Addressables::ConfirmCatalogUpdates();
    Restart();
    EXPECT_NE(InUse(), v1_.catalogHash);
}

// Catalogs that an earlier version stored before the check existed.
TEST_F(CatalogFallbackTest, ACachedCatalogThatCannotBeServedIsDroppedAtStart) {
    struct Case {
        const char* name;
        std::function<std::string(BuiltVersion&)> damage;  // returns the catalog JSON to cache
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"packaged bundle missing", [](BuiltVersion& v) { return v.catalogJson; }, "packaged bundle default (bundles/default_"},
        {"packaged bundle of another size",
         [this](BuiltVersion& v) {
             testsupport::WriteFile(dir_ / "packaged" / v.bundleFile["default"], "short");
             return v.catalogJson;
         },
         "in the app has 5 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BuiltVersion bad = Publish(std::string("bad-") + c.name, "hello bad", true);
        const std::string json = c.damage(bad);
        testsupport::WriteFile(Cache("catalog_1.0.0.json"), json);
        testsupport::WriteFile(Cache("catalog_1.0.0.hash"), bad.catalogHash);
        Restart();
        EXPECT_EQ(InUse(), v1_.catalogHash);
        EXPECT_NE(Addressables::DroppedCachedCatalog().find("cannot be served"), std::string::npos);
        EXPECT_NE(Addressables::DroppedCachedCatalog().find(c.reason), std::string::npos) << Addressables::DroppedCachedCatalog();
        EXPECT_TRUE(LoggedContains(engine::LogType::Warning, "[Addressable]cached catalog catalog_1.0.0 cannot be served"));
        EXPECT_FALSE(fs::exists(Cache("catalog_1.0.0.json")));
        EXPECT_FALSE(fs::exists(Cache("catalog_1.0.0.hash")));
        Restart();
        EXPECT_EQ(Addressables::DroppedCachedCatalog(), "");
        std::error_code ec;
        fs::remove(dir_ / "packaged" / bad.bundleFile["default"], ec);
    }
}

// An update stored its catalog and then never got its content (killed, or a damaged bundle on the
// content network): the next start is back on the catalog in use before it, which starts offline.
TEST_F(CatalogFallbackTest, AnUnconfirmedUpdateGoesBackToThePreviousCatalog) {
    const BuiltVersion v2 = Publish("cdn", "hello v2", false);
    Cdn cdn(dir_ / "cdn");
    Serve(cdn);
    Init();
    // From the packaged catalog: the update is stored, its bundles never arrive.
    ASSERT_EQ(Update(), OperationStatus::Succeeded) << error_;
    EXPECT_EQ(InUse(), v2.catalogHash);
    EXPECT_TRUE(fs::exists(Cache("catalog_1.0.0.unconfirmed")));
    Restart();
    EXPECT_EQ(InUse(), v1_.catalogHash);
    EXPECT_NE(Addressables::DroppedCachedCatalog().find("never got its content"), std::string::npos);
    EXPECT_FALSE(fs::exists(Cache("catalog_1.0.0.json")));
    EXPECT_FALSE(fs::exists(Cache("catalog_1.0.0.unconfirmed")));

    // Confirmed: v2 stays.
    ASSERT_EQ(Update(), OperationStatus::Succeeded) << error_;
    ASSERT_TRUE(Download());
    Addressables::ConfirmCatalogUpdates();
    Restart();
    EXPECT_EQ(InUse(), v2.catalogHash);
    EXPECT_EQ(Addressables::DroppedCachedCatalog(), "");

    // v3 arrives with a damaged bundle: refused, so never confirmed. Offline, the next start runs
    // v2 from the cache.
    const BuiltVersion v3 = Publish("cdn", "hello v3", false);
    cdn.flipBundleByte = true;
    ASSERT_EQ(Update(), OperationStatus::Succeeded) << error_;
    EXPECT_EQ(InUse(), v3.catalogHash);
    EXPECT_FALSE(Download());
    EXPECT_EQ(testsupport::ReadFile(Cache("catalog_1.0.0.previous-hash")), v2.catalogHash);
    cdn.server().Stop();
    cdn_ = nullptr;
    Restart();
    EXPECT_EQ(InUse(), v2.catalogHash);
    auto text = Addressables::LoadAssetAsync<TextAsset>("Assets/Data/hello.txt");
    ASSERT_TRUE(Finish(text));
    ASSERT_TRUE(text.Result());
    EXPECT_EQ(text.Result()->text(), "hello v2");
    text.Release();
}

// A start killed at any point of the rollback or of the keeping never loses both catalogs.
TEST_F(CatalogFallbackTest, KeptCatalogFilesSurviveEveryInterruptedStep) {
    const CatalogFiles files(dir_ / "cache", "catalog_1.0.0");
    testsupport::WriteFile(files.json, "v2");
    testsupport::WriteFile(files.hash, "h2");
    ASSERT_TRUE(KeepCatalogForUpdate(files));
    testsupport::WriteFile(files.json, "v3");
    testsupport::WriteFile(files.hash, "h3");
    ASSERT_TRUE(KeepCatalogForUpdate(files));  // a second update keeps the first kept pair
    EXPECT_EQ(testsupport::ReadFile(files.previousJson), "v2");
    ASSERT_TRUE(RollBackUnconfirmedUpdate(files));
    EXPECT_EQ(testsupport::ReadFile(files.json), "v2");
    EXPECT_EQ(testsupport::ReadFile(files.hash), "h2");
    EXPECT_FALSE(fs::exists(files.unconfirmed));
    EXPECT_FALSE(RollBackUnconfirmedUpdate(files));  // nothing pending now
    ASSERT_TRUE(KeepCatalogForUpdate(files));
    ConfirmCatalogUpdate(files);
    EXPECT_FALSE(fs::exists(files.previousJson));
    EXPECT_FALSE(RollBackUnconfirmedUpdate(files));
    EXPECT_EQ(testsupport::ReadFile(files.json), "v2");
}

}  // namespace
