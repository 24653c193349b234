/*
 * Builds complete content versions on disk, serves them over a local HTTP server and prepares the
 * engine for each test. BuildVersion writes bundles, catalog and hash file into one folder;
 * SettingsFor makes such a version the packaged one, while a Cdn serves whatever its root folder
 * holds at the time of a request. UseCdn joins the two sides by rewriting the remote URLs in a
 * catalog to the server's address.
 */
#include "content_fixture.h"

#include <stb/stb_image_write.h>

#include <chrono>
#include <thread>

#include "platform/content/catalog.h"
#include "platform/content/digest.h"
#include "platform/content/pack_format.h"
#include "platform/engine/paths.h"
#include "platform/engine/web_request.h"
#include "support/inflate.h"

namespace fs = std::filesystem;

namespace contenttest {

// Bundles come first because their names and catalog entries contain the hash of the finished
// pack. A second build into the same folder with the same version overwrites the catalog, while a
// bundle with changed content gets a new file name next to the old one.
BuiltVersion BuildVersion(const fs::path& folder, const std::string& version, const std::vector<FixtureBundle>& bundles,
                          const std::vector<FixtureAsset>& assets, const std::string& remoteLoadPath) {
    BuiltVersion out;
    out.folder = folder;
    content::Catalog catalog;
    catalog.version = version;
    const std::string stem = "catalog_" + version;
    catalog.remoteHashUrl = remoteLoadPath + "/" + stem + ".hash";
    catalog.remoteJsonUrl = remoteLoadPath + "/" + stem + ".json";
    for (const auto& b : bundles) {
        // A bundle that no asset names is still written, as a pack without entries. An asset that
        // names an unlisted bundle ends up in the catalog but in no pack.
        std::vector<content::PackEntryInput> entries;
        for (const auto& a : assets)
            if (a.bundle == b.name)
                entries.push_back({a.address, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(a.data.data()), a.data.size())});
        std::vector<std::uint8_t> bytes;
        EXPECT_TRUE(content::WritePack(entries, bytes));
        const std::string file(bytes.begin(), bytes.end());
        const std::string hash = content::Md5Hex(file);
        const std::string rel = "bundles/" + b.name + "_" + hash + ".bundle";
        testsupport::WriteFile(folder / rel, file);
        content::CatalogBundle cb;
        cb.name = b.name;
        // This form decides where the bundle is found: a full URL for a remote one, a path
        // relative to the folder for a packaged one.
        cb.loadPath = b.remote ? remoteLoadPath + "/" + rel : rel;
        cb.hash = hash;
        cb.size = static_cast<std::int64_t>(file.size());
        catalog.bundles.push_back(cb);
        out.bundleFile[b.name] = rel;
        out.bundleBytes[b.name] = file;
        out.bundleHash[b.name] = hash;
    }
    for (const auto& a : assets) {
        content::CatalogAsset ca;
        ca.address = a.address;
        // Derived from the address alone, so an asset keeps its guid from one version to the next
        // even when its content changes.
        ca.guid = content::Md5Hex(a.address);
        ca.type = a.type;
        ca.bundle = a.bundle;
        // Has to equal the name given to the pack entry above, or the asset could not be found
        // inside its bundle.
        ca.entry = a.address;
        ca.labels = a.labels;
        ca.dependencies = a.dependencies;
        catalog.assets.push_back(ca);
    }
    out.catalogJson = content::SerializeCatalog(catalog);
    // Taken over the exact text that is written below, so the hash file matches the catalog file
    // byte for byte.
    out.catalogHash = content::Md5Hex(out.catalogJson);
    out.catalogPath = folder / (stem + ".json");
    testsupport::WriteFile(out.catalogPath, out.catalogJson);
    testsupport::WriteFile(folder / (stem + ".hash"), out.catalogHash);
    return out;
}

// Produces an opaque RGBA image whose red grows with x and green with y. The values wrap at 256,
// so x = 5 gives 300 - 256 = 44; columns and rows up to 4 rise without wrapping.
std::string MakePng(int w, int h) {
    std::vector<unsigned char> pixels(static_cast<std::size_t>(w * h * 4));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char* p = &pixels[static_cast<std::size_t>((y * w + x) * 4)];
            p[0] = static_cast<unsigned char>(x * 60);
            p[1] = static_cast<unsigned char>(y * 60);
            p[2] = 200;
            p[3] = 255;
        }
    std::string png;
    // The writer may hand over the data in several pieces, so the callback appends instead of
    // assigning.
    stbi_write_png_to_func([](void* ctx, void* data, int size) { static_cast<std::string*>(ctx)->append(static_cast<char*>(data), static_cast<std::size_t>(size)); },
                           &png, w, h, 4, pixels.data(), w * 4);
    return png;
}

Cdn::Cdn(fs::path root) : root_(std::move(root)) {
    server_.Route("GET", "/cdn/*", [this](const testsupport::RecordedRequest& r) {
        // Drops the leading /cdn/, so /cdn/bundles/x.bundle becomes bundles/x.bundle under the
        // root.
        const std::string rel = r.path.substr(5);
        if (rel.find("..") != std::string::npos) return testsupport::HttpReply::Status(400);
        std::string body;
        {
            // With an error code the check returns false instead of throwing, so a path that can't
            // be examined is answered with 404 as well.
            std::error_code ec;
            const fs::path file = Root() / rel;
            if (!fs::is_regular_file(file, ec)) return testsupport::HttpReply::Status(404);
            body = testsupport::ReadFile(file);
        }
        // The fault switches below act on bundles only, so catalogs and hash files still arrive
        // intact while the content fails. A bundle that isn't there has already got its 404.
        const bool bundle = rel.size() > 7 && rel.compare(rel.size() - 7, 7, ".bundle") == 0;
        if (bundle && failStatus.load() > 0) return testsupport::HttpReply::Status(failStatus.load());
        // Changes the middle byte, for example index 50 of 100, and leaves the size alone, so only
        // a hash check can notice. It happens before compression, so the gzip stream itself stays
        // valid.
        if (bundle && flipBundleByte.load() && !body.empty()) body[body.size() / 2] ^= 0x5a;
        const bool gzip = bundle && gzipBundles.load() && r.Header("Accept-Encoding").find("gzip") != std::string::npos;
        auto reply = testsupport::HttpReply::Text(200, gzip ? testsupport::Gzip(body) : body, "application/octet-stream");
        if (gzip) reply.headers.emplace_back("Content-Encoding", "gzip");
        if (bundle && slowBundles.load()) {
            reply.throttleBytes = 64;
            reply.throttlePauseMs = 2;
        }
        return reply;
    });
}

// Takes effect from the next call of Root(); a request that has already built its file path still
// reads from the old folder.
void Cdn::SetRoot(fs::path root) {
    std::lock_guard lock(mutex_);
    root_ = std::move(root);
}

fs::path Cdn::Root() const {
    std::lock_guard lock(mutex_);
    return root_;
}

// The length is compared first because the subtraction is unsigned and would wrap for a path
// shorter than the suffix. An empty suffix counts every recorded request.
int Cdn::RequestsFor(const std::string& suffix) const {
    int n = 0;
    for (const auto& r : server_.Requests())
        if (r.path.size() >= suffix.size() && r.path.compare(r.path.size() - suffix.size(), suffix.size(), suffix) == 0) ++n;
    return n;
}

// The base class goes first, since the pump needs its engine. The resets clear static state that
// an earlier test may have left behind.
void ContentTest::SetUp() {
    testsupport::EngineTest::SetUp();
    content::Addressables::ResetForTests();
    content::AssetDecoding::ResetForTests();
    engine::Paths::SetPersistentDataPath(dir_ / "persistent");
    // The engine's frame loop pumps web requests once that is wired in; pumping twice is harmless.
    engine_->AddPump([] { engine::WebRequests::Pump(); });
}

void ContentTest::TearDown() {
    content::Addressables::ResetForTests();
    content::AssetDecoding::ResetForTests();
    engine::WebRequests::ShutdownForTests();
    engine::Paths::ResetForTests();
    testsupport::EngineTest::TearDown();
}

bool ContentTest::RunUntil(const std::function<bool()>& pred, double seconds) {
    return FramesUntil(pred, seconds, 5);
}

// Both cache folders depend on the test's folder and not on the version, so settings made for
// different versions within one test share their caches.
content::Settings ContentTest::SettingsFor(const BuiltVersion& v) const {
    content::Settings s;
    s.packagedCatalog = v.catalogPath;
    s.catalogCacheFolder = dir_ / "persistent" / "content_catalogs";
    s.bundleCacheFolder = dir_ / "persistent" / "bundle_cache";
    s.catalogTimeoutMs = 20000;
    s.bundleTimeoutMs = 20000;
    return s;
}

void ContentTest::UseCdn(Cdn& cdn) {
    const std::string base = cdn.Base();
    // The base address is captured by value, so the hook holds no reference to the Cdn. It counts
    // every request it sees and records the URL after rewriting; a URL that doesn't begin with
    // REMOTE passes unchanged.
    content::Addressables::SetWebRequestOverride([this, base](engine::WebRequestOptions& o) {
        ++hookCalls_;
        if (o.url.rfind(REMOTE, 0) == 0) o.url = base + o.url.substr(REMOTE.size());
        hookUrls_.push_back(o.url);
    });
}

}  // namespace contenttest
