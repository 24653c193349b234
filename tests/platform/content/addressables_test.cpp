#include "platform/content/addressables.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "content_fixture.h"
#include "platform/content/catalog.h"
#include "platform/content/digest.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/time.h"

namespace fs = std::filesystem;
using namespace content;
using contenttest::BuildVersion;
using contenttest::BuiltVersion;
using contenttest::Cdn;

namespace {

// MakeVersions has to run before v1_ or v2_ is used, since both are empty until then.
class AddressablesTest : public contenttest::ContentTest {
protected:
    // v1: a packaged bundle and a remote one; v2 (on the CDN): the remote bundle changed and a
    // second remote bundle, both labelled "Default".
    void MakeVersions() {
        png_ = contenttest::MakePng(2, 3);
        // Both versions are called 1.0.0, so their catalogs share the file name catalog_1.0.0 and
        // differ by hash. The flag beside each bundle name says whether the bundle is remote.
        v1_ = BuildVersion(dir_ / "packaged", "1.0.0", {{"builtin", false}, {"default", true}},
                           {{"Assets/Data/local.txt", "text", "builtin", "packaged text", {"Builtin"}},
                            {"Assets/Data/hello.txt", "text", "default", "hello v1", {"Default"}},
                            {"Assets/Art/icon.png", "texture", "default", png_, {"Default"}}});
        // The changed hello.txt gives the default bundle a new hash. "Default" now reaches the
        // default and extra bundles, while "Extra" reaches the extra bundle alone.
        v2_ = BuildVersion(dir_ / "cdn", "1.0.0", {{"builtin", false}, {"default", true}, {"extra", true}},
                           {{"Assets/Data/local.txt", "text", "builtin", "packaged text", {"Builtin"}},
                            {"Assets/Data/hello.txt", "text", "default", "hello v2", {"Default"}},
                            {"Assets/Art/icon.png", "texture", "default", png_, {"Default"}},
                            {"Assets/Data/extra.txt", "text", "extra", std::string(20000, 'e'), {"Default", "Extra"}}});
        // The packaged folder ships the packaged bundle only; the CDN has the remote ones.
    }

    // A failed ASSERT in here leaves this helper, not the test that called it. The version passed
    // in supplies the packaged catalog; a matching catalog in the cache takes precedence over it.
    void Init(const BuiltVersion& v) {
        auto init = Addressables::InitializeAsync(SettingsFor(v));
        ASSERT_TRUE(Finish(init));
        ASSERT_EQ(init.Status(), OperationStatus::Succeeded);
        init.Release();
    }

    std::string LoadText(const std::string& key) {
        auto h = Addressables::LoadAssetAsync<TextAsset>(key);
        EXPECT_TRUE(Finish(h));
        std::string text = h.Result() ? h.Result()->text() : std::string("<none>");
        h.Release();
        return text;
    }

    std::string png_;
    BuiltVersion v1_, v2_;
};

TEST_F(AddressablesTest, PackagedLoadCompletesInALaterFrameAndReleasesToZero) {
    MakeVersions();
    Init(v1_);
    // Compared with the frame in which the callback runs, to prove that it did not run inside the
    // load call.
    const auto startFrame = engine::Time::frameCount();
    auto h = Addressables::LoadAssetAsync<TextAsset>("Assets/Data/local.txt");
    int calls = 0;
    std::int64_t calledInFrame = -1;
    h.Completed([&](Handle<std::shared_ptr<TextAsset>> done) {
        ++calls;
        calledInFrame = engine::Time::frameCount();
        EXPECT_EQ(done.Status(), OperationStatus::Succeeded);
    });
    // Even packaged content is not ready when the call returns, so a caller can attach its
    // callback first and still be told.
    EXPECT_FALSE(h.IsDone());
    EXPECT_EQ(h.Status(), OperationStatus::None);
    EXPECT_EQ(calls, 0);
    ASSERT_TRUE(Finish(h));
    EXPECT_EQ(calls, 1);
    EXPECT_GT(calledInFrame, startFrame);
    ASSERT_TRUE(h.Result());
    EXPECT_EQ(h.Result()->text(), "packaged text");
    EXPECT_EQ(h.Result()->name(), "local");
    EXPECT_EQ(Addressables::LoadedBundleNames(), std::vector<std::string>{"builtin"});

    // The same key again shares the operation.
    auto again = Addressables::LoadAssetAsync<TextAsset>("Assets/Data/local.txt");
    EXPECT_EQ(again, h);
    // Each load of the key adds a reference. The release through the asset pointer takes the count
    // from 2 to 1 and the handle stays valid; h.Release takes it to 0, which invalidates both
    // handles.
    EXPECT_EQ(h.ReferenceCount(), 2);
    EXPECT_TRUE(Addressables::Release(h.Result().get()));
    EXPECT_TRUE(h.IsValid());
    h.Release();
    EXPECT_FALSE(h.IsValid());
    // Releasing a handle that is no longer valid reports false and changes nothing.
    EXPECT_FALSE(h.Release());
    EXPECT_EQ(Addressables::ActiveOperationCount(), 0);
    // The last release of the asset also lets go of the bundle it came from.
    EXPECT_TRUE(Addressables::LoadedBundleNames().empty());
}

TEST_F(AddressablesTest, KeysByGuidAndLabelAndUnknownKeys) {
    MakeVersions();
    Init(v1_);
    // In these catalogs the MD5 of an asset's path serves as its guid, so it works as a key just
    // like the path.
    EXPECT_EQ(LoadText(Md5Hex(std::string("Assets/Data/local.txt"))), "packaged text");

    // Results follow the order of the keys: two assets for "Default", then one for "Builtin". The
    // unknown "nope" adds nothing and does not fail the query while other keys match.
    auto locations = Addressables::LoadResourceLocationsAsync({"Default", "Builtin", "nope"});
    ASSERT_TRUE(Finish(locations));
    ASSERT_EQ(locations.Result().size(), 3u);
    EXPECT_EQ(locations.Result()[0]->primaryKey, "Assets/Data/hello.txt");  // catalog order within a label
    EXPECT_EQ(locations.Result()[1]->primaryKey, "Assets/Art/icon.png");
    EXPECT_EQ(locations.Result()[2]->primaryKey, "Assets/Data/local.txt");
    // An asset's first dependency is the bundle that contains it.
    EXPECT_EQ(locations.Result()[0]->dependencies.at(0)->primaryKey, "default");
    EXPECT_TRUE(locations.Result()[0]->dependencies.at(0)->bundle->remote);
    locations.Release();

    auto missing = Addressables::LoadAssetAsync<TextAsset>("Assets/NoSuch.txt");
    // An unknown key is reported through the handle in a later frame, like any other result.
    EXPECT_FALSE(missing.IsDone());
    ASSERT_TRUE(Finish(missing));
    EXPECT_EQ(missing.Status(), OperationStatus::Failed);
    ASSERT_TRUE(missing.OperationException());
    EXPECT_NE(missing.OperationException()->message.find("InvalidKeyException"), std::string::npos);
    EXPECT_EQ(missing.Result(), nullptr);
    missing.Release();

    auto size = Addressables::GetDownloadSizeAsync({"no-such-label"});
    ASSERT_TRUE(Finish(size));
    // The query fails instead of returning 0, which a caller would read as nothing left to
    // download.
    EXPECT_EQ(size.Status(), OperationStatus::Failed);
    size.Release();
    EXPECT_EQ(Addressables::ActiveOperationCount(), 0);
}

TEST_F(AddressablesTest, HotUpdateAgainstALoopbackCdn) {
    MakeVersions();
    Cdn cdn(dir_ / "cdn");
    UseCdn(cdn);
    Init(v1_);
    ASSERT_EQ(Addressables::ResourceLocators().at(0)->catalogHash(), v1_.catalogHash);

    auto check = Addressables::CheckForCatalogUpdates();
    ASSERT_TRUE(Finish(check));
    ASSERT_EQ(check.Status(), OperationStatus::Succeeded);
    EXPECT_EQ(check.Result(), std::vector<std::string>{"catalog_1.0.0"});
    check.Release();

    auto update = Addressables::UpdateCatalogs();
    ASSERT_TRUE(Finish(update));
    ASSERT_EQ(update.Status(), OperationStatus::Succeeded) << (update.OperationException() ? update.OperationException()->ToString() : "");
    update.Release();
    EXPECT_EQ(Addressables::ResourceLocators().at(0)->catalogHash(), v2_.catalogHash);
    const fs::path cache = Addressables::CatalogCacheFolder();
    EXPECT_EQ(testsupport::ReadFile(cache / "catalog_1.0.0.json"), v2_.catalogJson);
    EXPECT_EQ(testsupport::ReadFile(cache / "catalog_1.0.0.hash"), v2_.catalogHash);

    // Up to date now.
    auto recheck = Addressables::CheckForCatalogUpdates();
    ASSERT_TRUE(Finish(recheck));
    EXPECT_TRUE(recheck.Result().empty());
    recheck.Release();

    const auto total = static_cast<std::int64_t>(v2_.bundleBytes["default"].size() + v2_.bundleBytes["extra"].size());
    auto size = Addressables::GetDownloadSizeAsync({"Default", "Extra"});
    ASSERT_TRUE(Finish(size));
    EXPECT_EQ(size.Result(), total);
    size.Release();

    cdn.slowBundles = true;  // progress in many steps
    auto download = Addressables::DownloadDependenciesAsync(std::vector<std::string>{"Default"});
    std::vector<float> percents;
    std::vector<std::int64_t> bytes;
    ASSERT_TRUE(RunUntil([&] {
        percents.push_back(download.PercentComplete());
        bytes.push_back(download.GetDownloadStatus().downloadedBytes);
        return download.IsDone();
    }));
    ASSERT_EQ(download.Status(), OperationStatus::Succeeded);
    EXPECT_TRUE(download.Result());
    EXPECT_EQ(BundleCache::UnsyncedCount(), 0u) << "a finished batch leaves no bundle a power loss could take";
    EXPECT_EQ(download.GetDownloadStatus().totalBytes, total);
    EXPECT_EQ(download.GetDownloadStatus().downloadedBytes, total);
    EXPECT_FLOAT_EQ(download.PercentComplete(), 1.f);
    EXPECT_FLOAT_EQ(percents.back(), 1.f);
    for (std::size_t i = 1; i < percents.size(); ++i) {
        EXPECT_GE(percents[i], percents[i - 1]) << "at " << i;
        EXPECT_GE(bytes[i], bytes[i - 1]) << "at " << i;
    }
    EXPECT_GT(std::count_if(percents.begin(), percents.end(), [](float p) { return p > 0 && p < 1; }), 0);
    download.Release();
    cdn.slowBundles = false;
    EXPECT_TRUE(BundleCache::IsCached("default", v2_.bundleHash["default"], static_cast<std::int64_t>(v2_.bundleBytes["default"].size())));
    EXPECT_TRUE(fs::exists(BundleCache::Path() / HexEncode("extra") / v2_.bundleHash["extra"] / "__data"));
    EXPECT_EQ(BundleCache::OccupiedBytes(), total);

    auto after = Addressables::GetDownloadSizeAsync({"Default"});
    ASSERT_TRUE(Finish(after));
    EXPECT_EQ(after.Result(), 0);
    after.Release();
    std::int64_t now = -1;
    EXPECT_TRUE(Addressables::GetDownloadSizeNow({"Default"}, now));
    EXPECT_EQ(now, 0);
    EXPECT_FALSE(Addressables::GetDownloadSizeNow({"no-such-label"}, now));

    // Loads come from the cache now: no further bundle requests.
    const int bundleRequests = cdn.RequestsFor(".bundle");
    EXPECT_EQ(bundleRequests, 2);
    EXPECT_EQ(LoadText("Assets/Data/hello.txt"), "hello v2");
    auto texture = Addressables::LoadAssetAsync<Texture2D>("Assets/Art/icon.png");
    auto sprite = Addressables::LoadAssetAsync<Sprite>("Assets/Art/icon.png");
    ASSERT_TRUE(Finish(texture));
    ASSERT_TRUE(Finish(sprite));
    ASSERT_TRUE(texture.Result());
    EXPECT_EQ(texture.Result()->width(), 2);
    EXPECT_EQ(texture.Result()->height(), 3);
    const engine::Color c = texture.Result()->GetPixel(1, 2);
    EXPECT_NEAR(c.r, 60 / 255.f, 1e-6);
    EXPECT_NEAR(c.g, 120 / 255.f, 1e-6);
    EXPECT_NEAR(c.b, 200 / 255.f, 1e-6);
    ASSERT_TRUE(sprite.Result());
    EXPECT_EQ(sprite.Result()->rect(), (engine::Rect{0, 0, 2, 3}));
    EXPECT_EQ(sprite.Result()->pivot(), (engine::Vector2{0.5f, 0.5f}));
    texture.Release();
    sprite.Release();
    EXPECT_EQ(cdn.RequestsFor(".bundle"), bundleRequests);
    EXPECT_EQ(Addressables::ActiveOperationCount(), 0);
    EXPECT_TRUE(Addressables::LoadedBundleNames().empty());

    // A damaged cached bundle is downloaded again, never loaded.
    const fs::path entry = BundleCache::EntryFile("default", v2_.bundleHash["default"]);
    std::string damaged = testsupport::ReadFile(entry);
    damaged[damaged.size() / 2] ^= 0x01;
    testsupport::WriteFile(entry, damaged);
    EXPECT_EQ(LoadText("Assets/Data/hello.txt"), "hello v2");
    EXPECT_EQ(cdn.RequestsFor("/bundles/default_" + v2_.bundleHash["default"] + ".bundle"), 2);
    EXPECT_TRUE(LoggedContains(engine::LogType::Warning, "cached bundle default is damaged"));
    EXPECT_EQ(testsupport::ReadFile(entry), v2_.bundleBytes["default"]);
    EXPECT_EQ(Addressables::ActiveOperationCount(), 0);

    // Once the update's content is confirmed, the next boot starts with the downloaded catalog,
    // and loads work without the network.
    Addressables::ConfirmCatalogUpdates();
    Addressables::ResetForTests();
    cdn.server().Stop();
    Init(v1_);
    EXPECT_EQ(Addressables::ResourceLocators().at(0)->catalogHash(), v2_.catalogHash);
    // ... and says so, since it is not what the app packaged.
    EXPECT_TRUE(LoggedContains(engine::LogType::Warning, "a hot update's cached catalog catalog_1.0.0 overrides the packaged content"));
    EXPECT_EQ(LoadText("Assets/Data/extra.txt"), std::string(20000, 'e'));
    EXPECT_EQ(Addressables::ActiveOperationCount(), 0);
}

TEST_F(AddressablesTest, FailedDownloadsRetryThroughTheHookAndReportTheWebError) {
    MakeVersions();
    Cdn cdn(dir_ / "cdn");
    UseCdn(cdn);
    auto settings = SettingsFor(v2_);
    settings.bundleRetryCount = 2;
    // v2 used as the packaged catalog: its remote bundles are not on the device.
    auto init = Addressables::InitializeAsync(settings);
    ASSERT_TRUE(Finish(init));
    init.Release();
    // Set after initialisation, so that the failures hit the bundle requests alone.
    cdn.failStatus = 503;
    // Reset so that the count below covers this download and nothing before it.
    hookCalls_ = 0;
    auto download = Addressables::DownloadDependenciesAsync(std::vector<std::string>{"Extra"});
    ASSERT_TRUE(Finish(download));
    EXPECT_EQ(download.Status(), OperationStatus::Failed);
    EXPECT_EQ(hookCalls_, 3);  // one attempt and two retries, each through the hook
    EXPECT_EQ(cdn.RequestsFor(".bundle"), 3);
    // The operation's own error wraps the web error; the helper's text has to carry the HTTP
    // status so that a caller can show or log the cause.
    const std::string text = RemoteProviderErrorText(download.OperationException().get());
    EXPECT_NE(text.find("503"), std::string::npos) << text;
    download.Release();
    // The body of an error response must not be stored as a bundle.
    EXPECT_EQ(BundleCache::OccupiedBytes(), 0);

    // A load of an asset in a missing bundle fails with the same cause.
    auto load = Addressables::LoadAssetAsync<TextAsset>("Assets/Data/extra.txt");
    ASSERT_TRUE(Finish(load));
    EXPECT_EQ(load.Status(), OperationStatus::Failed);
    EXPECT_NE(RemoteProviderErrorText(load.OperationException().get()).find("503"), std::string::npos);
    load.Release();

    // Puts the server back to normal answers. The earlier failure must not be remembered, or the
    // retry could not succeed.
    cdn.failStatus = 0;
    // With automatic release the handle turns invalid on its own. The status therefore has to be
    // read in the callback, and the wait below is for the handle to become invalid rather than
    // done.
    auto retry = Addressables::DownloadDependenciesAsync(std::vector<std::string>{"Extra"}, /*autoReleaseHandle=*/true);
    bool succeeded = false;
    retry.Completed([&](Handle<bool> h) { succeeded = h.Status() == OperationStatus::Succeeded; });
    ASSERT_TRUE(RunUntil([&] { return !retry.IsValid(); }));
    EXPECT_TRUE(succeeded);
    EXPECT_EQ(Addressables::ActiveOperationCount(), 0);
}

// Bundles ask for transport compression; a gzip-encoded answer is decoded before the size and
// MD5 checks, so the cache holds the bundle file's own bytes.
TEST_F(AddressablesTest, BundlesAcceptGzipAndAreStoredDecoded) {
    MakeVersions();
    Cdn cdn(dir_ / "cdn");
    UseCdn(cdn);
    auto init = Addressables::InitializeAsync(SettingsFor(v2_));
    ASSERT_TRUE(Finish(init));
    init.Release();
    cdn.gzipBundles = true;
    auto download = Addressables::DownloadDependenciesAsync(std::vector<std::string>{"Extra"});
    ASSERT_TRUE(Finish(download));
    EXPECT_EQ(download.Status(), OperationStatus::Succeeded);
    download.Release();
    EXPECT_NE(cdn.server().LastRequest().Header("Accept-Encoding").find("gzip"), std::string::npos);
    const auto& hash = v2_.bundleHash.at("extra");
    EXPECT_EQ(testsupport::ReadFile(BundleCache::EntryFile("extra", hash)), v2_.bundleBytes.at("extra"));
}

TEST_F(AddressablesTest, ABundleThatFailsItsCheckNeverEntersTheCache) {
    MakeVersions();
    Cdn cdn(dir_ / "cdn");
    UseCdn(cdn);
    auto init = Addressables::InitializeAsync(SettingsFor(v2_));
    ASSERT_TRUE(Finish(init));
    init.Release();
    // The transfer itself succeeds and one byte of the bundle is wrong, so only the bundle's own
    // check can reject it.
    cdn.flipBundleByte = true;
    auto download = Addressables::DownloadDependenciesAsync(std::vector<std::string>{"Extra"});
    ASSERT_TRUE(Finish(download));
    EXPECT_EQ(download.Status(), OperationStatus::Failed);
    EXPECT_NE(RemoteProviderErrorText(download.OperationException().get()).find("failed its check"), std::string::npos);
    download.Release();
    // Not even the folder for this bundle may exist, so a later start cannot find a half-made
    // entry.
    EXPECT_FALSE(fs::exists(BundleCache::Path() / HexEncode("extra")));
    EXPECT_EQ(Addressables::ActiveOperationCount(), 0);
}

TEST_F(AddressablesTest, DamagedCachedCatalogFallsBackToThePackagedOne) {
    MakeVersions();
    // The folder the library uses for downloaded catalogs. The files are planted before Init
    // because the cached catalog is examined during initialisation.
    const fs::path cache = dir_ / "persistent" / "content_catalogs";
    testsupport::WriteFile(cache / "catalog_1.0.0.json", v2_.catalogJson);
    testsupport::WriteFile(cache / "catalog_1.0.0.hash", v1_.catalogHash);  // does not match
    Init(v1_);
    EXPECT_EQ(Addressables::ResourceLocators().at(0)->catalogHash(), v1_.catalogHash);
    // Both files are removed, so the next start does not stumble over the same damaged pair.
    EXPECT_FALSE(fs::exists(cache / "catalog_1.0.0.json"));
    EXPECT_FALSE(fs::exists(cache / "catalog_1.0.0.hash"));
    EXPECT_TRUE(LoggedContains(engine::LogType::Warning, "cached catalog catalog_1.0.0 is damaged"));
}

TEST_F(AddressablesTest, ACatalogThatDoesNotMatchItsHashIsRefused) {
    MakeVersions();
    Cdn cdn(dir_ / "cdn");
    UseCdn(cdn);
    Init(v1_);
    // The CDN's hash file names another catalog than the one it serves.
    testsupport::WriteFile(dir_ / "cdn" / "catalog_1.0.0.hash", Md5Hex(std::string("something else")));
    // The hash on the CDN differs from the current one, so the update goes ahead and fetches the
    // catalog, which then fails the comparison with that hash.
    auto update = Addressables::UpdateCatalogs({"catalog_1.0.0"});
    ASSERT_TRUE(Finish(update));
    EXPECT_EQ(update.Status(), OperationStatus::Failed);
    EXPECT_NE(RemoteProviderErrorText(update.OperationException().get()).find("does not match its hash"), std::string::npos);
    update.Release();
    // A refused update leaves the running catalog in place and writes nothing to the cache, so
    // content stays usable.
    EXPECT_EQ(Addressables::ResourceLocators().at(0)->catalogHash(), v1_.catalogHash);
    EXPECT_FALSE(fs::exists(Addressables::CatalogCacheFolder() / "catalog_1.0.0.json"));
}

TEST_F(AddressablesTest, CatalogCheckFailureCarriesTheWebError) {
    MakeVersions();
    // Nothing was built into this folder, so the request for the hash file is answered with 404.
    Cdn cdn(dir_ / "empty-cdn");
    UseCdn(cdn);
    Init(v1_);
    auto check = Addressables::CheckForCatalogUpdates();
    ASSERT_TRUE(Finish(check));
    EXPECT_EQ(check.Status(), OperationStatus::Failed);
    ASSERT_TRUE(check.OperationException());
    // The status is available as a number for code to branch on, and also within the error text.
    EXPECT_EQ(check.OperationException()->responseCode, 404);
    EXPECT_NE(RemoteProviderErrorText(check.OperationException().get()).find("404"), std::string::npos);
    check.Release();
    ASSERT_FALSE(hookUrls_.empty());
    // The check asks for the small hash file, not for the catalog itself, and its request passes
    // through the hook like a bundle request.
    EXPECT_EQ(hookUrls_.back(), cdn.Base() + "/catalog_1.0.0.hash");
}

// A component type registered by a subsystem, used in a template.
class Marker : public engine::Behaviour {
public:
    std::string label;
    // A counter rather than a flag, so that a second Awake on the same component would be noticed.
    int awoken = 0;

protected:
    void Awake() override { ++awoken; }
};

TEST_F(AddressablesTest, TemplatesInstantiateUnderAParentAndScenesLoadAndUnload) {
    // A decoder returns false and fills in the error when its data is unusable. The type has to be
    // registered before a template that names it is instantiated.
    AssetDecoding::RegisterComponent("Marker", [](engine::SceneObject& o, const rapidjson::Value& d, std::string* error) {
        auto it = d.FindMember("label");
        if (it == d.MemberEnd() || !it->value.IsString()) {
            *error = "a Marker needs a label";
            return false;
        }
        o.AddComponent<Marker>()->label = it->value.GetString();
        return true;
    });
    // Combines three cases: a registered component on the root, a type nobody registered, and a
    // registered component on a child.
    const std::string hero = R"({"name": "Hero", "position": [1, 2, 3],
        "components": [{"type": "Marker", "label": "root"}, {"type": "Unknown"}],
        "children": [{"name": "Body", "components": [{"type": "Marker", "label": "body"}]}]})";
    const std::string battle = R"({"name": "Battle", "roots": [{"name": "Arena", "children": [{"name": "Floor"}]}]})";
    auto v = BuildVersion(dir_ / "packaged", "1.0.0", {{"local", false}},
                          {{"Assets/Prefabs/Hero.template.json", "template", "local", hero, {}},
                           {"Assets/Scenes/Battle.scene.json", "scene", "local", battle, {}}});
    Init(v);

    engine::SceneObject* parent = engine::SceneObject::Create("Parent");
    // The handle's result refers to the new object, while the object itself is placed under the
    // given parent.
    auto inst = Addressables::InstantiateAsync("Assets/Prefabs/Hero.template.json", {.parent = parent});
    ASSERT_TRUE(Finish(inst));
    ASSERT_EQ(inst.Status(), OperationStatus::Succeeded);
    engine::SceneObject* obj = inst.Result().Get();
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->name(), "Hero(Clone)");
    EXPECT_EQ(obj->node().parent(), &parent->node());
    // The template's position is applied relative to the parent.
    EXPECT_EQ(obj->node().localPosition(), (engine::Vector3{1, 2, 3}));
    ASSERT_NE(obj->GetComponent<Marker>(), nullptr);
    EXPECT_EQ(obj->GetComponent<Marker>()->label, "root");
    // Awake has run exactly once by the time the instance is handed out.
    EXPECT_EQ(obj->GetComponent<Marker>()->awoken, 1);
    ASSERT_NE(obj->node().Find("Body"), nullptr);
    EXPECT_EQ(obj->node().Find("Body")->sceneObject().GetComponent<Marker>()->label, "body");
    // An unregistered type is skipped with a warning, and the rest of the template is still built.
    EXPECT_TRUE(LoggedContains(engine::LogType::Warning, "unknown component type Unknown"));

    // Releases through the object instead of the handle. After a frame the handle is invalid and
    // its result empty, so inst must not be released as well.
    EXPECT_TRUE(Addressables::ReleaseInstance(obj));
    Frames(1);
    EXPECT_FALSE(inst.IsValid());
    EXPECT_FALSE(inst.Result());
    engine::SceneObject* stranger = engine::SceneObject::Create("Stranger");
    // An object that was not created by InstantiateAsync is not accepted for release.
    EXPECT_FALSE(Addressables::ReleaseInstance(stranger));

    // A parent destroyed before the instance is ready fails the instantiation.
    engine::SceneObject* doomed = engine::SceneObject::Create("Doomed");
    auto late = Addressables::InstantiateAsync("Assets/Prefabs/Hero.template.json", {.parent = doomed});
    engine::DestroyImmediate(doomed);
    ASSERT_TRUE(Finish(late));
    // Instantiation must notice that its parent is gone instead of using it or placing the object
    // at the top level. The failed handle still has to be released.
    EXPECT_EQ(late.Status(), OperationStatus::Failed);
    late.Release();

    auto scene = Addressables::LoadSceneAsync("Assets/Scenes/Battle.scene.json", engine::LoadSceneMode::Additive);
    ASSERT_TRUE(Finish(scene));
    ASSERT_EQ(scene.Status(), OperationStatus::Succeeded);
    // Held by value, so it can still be passed to a second unload after the load handle has become
    // invalid.
    const SceneInstance instance = scene.Result();
    ASSERT_TRUE(instance.IsValid());
    EXPECT_EQ(instance.name, "Battle");
    // The scene becomes the active one although it was loaded additively.
    EXPECT_EQ(engine::SceneManager::GetActiveScene(), instance.scene);
    ASSERT_EQ(instance.scene->rootObjects().size(), 1u);
    EXPECT_EQ(instance.scene->rootObjects()[0]->name(), "Arena");
    auto unload = Addressables::UnloadSceneAsync(instance);
    ASSERT_TRUE(Finish(unload));
    EXPECT_EQ(unload.Status(), OperationStatus::Succeeded);
    EXPECT_EQ(engine::SceneManager::GetSceneByName("Battle"), nullptr);
    unload.Release();
    // Unloading also gives up the load operation, which is why scene is never released here.
    EXPECT_FALSE(scene.IsValid());
    auto again = Addressables::UnloadSceneAsync(instance);
    ASSERT_TRUE(Finish(again));
    // Unloading the same instance again ends in a failed operation that the caller can inspect.
    EXPECT_EQ(again.Status(), OperationStatus::Failed);
    again.Release();
    EXPECT_EQ(Addressables::ActiveOperationCount(), 0);
}

TEST_F(AddressablesTest, ProviderEventsFollowABundle) {
    MakeVersions();
    Init(v1_);
    std::vector<std::string> events;
    const int token = Addressables::AddProviderListener([&](ProviderEventKind kind, const ResourceLocation& loc, bool ok, const std::string&) {
        // The listener hears about assets as well; they are left out so that the sequence below
        // shows the bundle alone.
        if (!loc.IsBundle()) return;
        const char* k = kind == ProviderEventKind::Started ? "started" : kind == ProviderEventKind::Completed ? "completed" : "destroyed";
        // The success flag is recorded only for the completed event.
        events.push_back(std::string(k) + ":" + loc.primaryKey + (kind == ProviderEventKind::Completed ? (ok ? ":ok" : ":failed") : ""));
    });
    EXPECT_EQ(LoadText("Assets/Data/local.txt"), "packaged text");
    // "destroyed" comes last because LoadText releases its handle, and with it the only use of the
    // bundle.
    EXPECT_EQ(events, (std::vector<std::string>{"started:builtin", "completed:builtin:ok", "destroyed:builtin"}));
    Addressables::RemoveProviderListener(token);
    EXPECT_EQ(LoadText("Assets/Data/local.txt"), "packaged text");
    // The second load goes through the same steps, but the removed listener adds nothing to the
    // three events.
    EXPECT_EQ(events.size(), 3u);
}

TEST_F(AddressablesTest, OperationsBeforeInitialisationFail) {
    auto h = Addressables::LoadAssetAsync<TextAsset>("Assets/x.txt");
    ASSERT_TRUE(Finish(h));
    // Calling too early gives a failed handle with an explanation, so callers need no separate
    // path for it.
    EXPECT_EQ(h.Status(), OperationStatus::Failed);
    EXPECT_NE(h.OperationException()->message.find("not initialised"), std::string::npos);
    h.Release();
    // A missing packaged catalog fails the initialisation, and the error log says so even if
    // nobody reads the handle.
    auto init = Addressables::InitializeAsync({.packagedCatalog = dir_ / "missing" / "catalog_1.0.0.json"});
    ASSERT_TRUE(Finish(init));
    EXPECT_EQ(init.Status(), OperationStatus::Failed);
    init.Release();
    EXPECT_TRUE(LoggedContains(engine::LogType::Error, "[Addressable]Unable to load the packaged catalog"));
}

TEST_F(AddressablesTest, APackagedBundleThatIsDamagedFailsTheLoad) {
    MakeVersions();
    // Overwritten after the build and before Init, so the catalog still records the size of the
    // real bundle.
    testsupport::WriteFile(dir_ / "packaged" / v1_.bundleFile["builtin"], "garbage");
    Init(v1_);
    auto h = Addressables::LoadAssetAsync<TextAsset>("Assets/Data/local.txt");
    ASSERT_TRUE(Finish(h));
    EXPECT_EQ(h.Status(), OperationStatus::Failed);
    // "garbage" is 7 bytes long, and the error names both the size found and the size the catalog
    // expects.
    EXPECT_NE(h.OperationException()->ToString().find("size 7 instead of"), std::string::npos) << h.OperationException()->ToString();
    h.Release();
    // Releasing the failed load has to release the failed bundle operation beneath it too.
    EXPECT_EQ(Addressables::ActiveOperationCount(), 0);
}

}  // namespace

namespace {

// A catalog of `assets` text assets in remote bundles (nothing to check in the packaged folder).
std::string LargeCatalogJson(std::size_t assets) {
    content::Catalog c;
    c.version = "1.0.0";
    const std::size_t bundles = assets / 10;
    auto hex = [](std::size_t i) {
        char buf[33];
        std::snprintf(buf, sizeof buf, "%032zx", i);
        return std::string(buf);
    };
    for (std::size_t b = 0; b < bundles; ++b) c.bundles.push_back({"b" + std::to_string(b), "http://127.0.0.1:1/b" + std::to_string(b), hex(b), 1000});
    for (std::size_t a = 0; a < assets; ++a)
        c.assets.push_back({"Assets/A" + std::to_string(a) + ".bytes", hex(a), "text", "b" + std::to_string(a % bundles), "e", {"All"}, {}});
    return content::SerializeCatalog(c);
}

// The catalog is read on a worker; when a second start overtakes a slower first one, the newest
// call's catalog is the one in use (as when each call took effect at once), and both complete.
TEST_F(AddressablesTest, TheNewestOfTwoOverlappingStartsDecidesTheCatalog) {
    MakeVersions();
    const std::filesystem::path big = dir_ / "big" / "catalog_1.0.0.json";
    testsupport::WriteFile(big, LargeCatalogJson(40000));
    content::Settings slow = SettingsFor(v1_);
    slow.packagedCatalog = big;
    auto first = Addressables::InitializeAsync(slow);
    auto second = Addressables::InitializeAsync(SettingsFor(v1_));
    ASSERT_TRUE(Finish(first));
    ASSERT_TRUE(Finish(second));
    EXPECT_EQ(first.Status(), OperationStatus::Succeeded);
    EXPECT_EQ(second.Status(), OperationStatus::Succeeded);
    EXPECT_EQ(first.Result()->catalog().assets.size(), 40000u);
    ASSERT_EQ(Addressables::ResourceLocators().size(), 1u);
    EXPECT_EQ(Addressables::ResourceLocators().at(0)->catalogHash(), v1_.catalogHash);
    first.Release();
    second.Release();
    EXPECT_EQ(LoadText("Assets/Data/local.txt"), "packaged text");
}

}  // namespace
