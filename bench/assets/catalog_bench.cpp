// Scaling of the catalog's lookups, each row at 1k, 10k and 100k assets in one run:
// - building the locator of a catalog;
// - locating a label of ten assets (goal: independent of the catalog's size, growth <= 2);
// - locating a label every asset has (linear, growth <= 12);
// - the download-size query for that label through the package (linear, growth <= 12), against an
//   empty bundle cache (every remote bundle is looked for on disk once).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "platform/content/addressables.h"
#include "platform/content/catalog.h"
#include "platform/content/resource_locator.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "scaling_rows.h"

namespace fs = std::filesystem;

namespace {

std::string Hex32(std::size_t i) {
    char buf[33];
    std::snprintf(buf, sizeof buf, "%032zx", i);
    return buf;
}

content::Catalog MakeCatalog(std::size_t assets) {
    content::Catalog c;
    c.formatVersion = content::CATALOG_FORMAT_VERSION;
    c.version = "1.0.0";
    const std::size_t bundles = std::max<std::size_t>(1, assets / 10);
    for (std::size_t b = 0; b < bundles; ++b)
        c.bundles.push_back({"bundle" + std::to_string(b), "http://127.0.0.1:1/b" + std::to_string(b), Hex32(b), 1000});
    for (std::size_t a = 0; a < assets; ++a) {
        content::CatalogAsset asset;
        asset.address = "Assets/A" + std::to_string(a) + ".bytes";
        asset.guid = Hex32(a);
        asset.type = "text";
        asset.bundle = "bundle" + std::to_string(a % bundles);
        asset.entry = asset.address;
        asset.labels = {"All", a < 10 ? "Few" : "Many"};
        c.assets.push_back(std::move(asset));
    }
    return c;
}

double BuildLocator(std::size_t n) {
    content::Catalog c = MakeCatalog(n);
    return benchsupport::Stopwatch([&] { content::ResourceLocator locator(std::move(c), "/tmp", "h"); });
}

double LocateLabel(std::size_t n, const char* label) {
    const content::ResourceLocator locator(MakeCatalog(n), "/tmp", "h");
    std::size_t found = 0;
    const int reps = label[0] == 'F' ? 1000 : 1;
    const double s = benchsupport::Stopwatch([&] {
        for (int r = 0; r < reps; ++r) {
            content::LocationList out;
            locator.Locate(label, {}, out);
            found += out.size();
        }
    });
    if (found == 0) std::printf("(label %s found nothing)\n", label);
    return s / reps;
}

// A packaged catalog of n assets in a fresh temporary folder.
fs::path WritePackagedCatalog(std::size_t n) {
    char pattern[] = "/tmp/harbel-catalog-bench-XXXXXX";
    const fs::path dir = mkdtemp(pattern);
    const fs::path packaged = dir / "content" / "catalog_1.0.0.json";
    fs::create_directories(packaged.parent_path());
    FILE* f = std::fopen(packaged.c_str(), "wb");
    const std::string json = content::SerializeCatalog(MakeCatalog(n));
    std::fwrite(json.data(), 1, json.size(), f);
    std::fclose(f);
    return packaged;
}

// Frames until the package is initialised (the catalog is read on a worker); the longest stretch
// of main-thread time meanwhile (the call, then each frame), in seconds.
double Initialize(engine::Engine& e, const fs::path& packaged) {
    const fs::path dir = packaged.parent_path().parent_path();
    content::Handle<content::LocatorPtr> init;
    // The call itself counts as main-thread time too (it did all the work before).
    double longest = benchsupport::Stopwatch([&] {
        init = content::Addressables::InitializeAsync(
            {.packagedCatalog = packaged, .catalogCacheFolder = dir / "catalogs", .bundleCacheFolder = dir / "bundles"});
    });
    for (int i = 0; i < 100000 && !init.IsDone(); ++i) {
        longest = std::max(longest, benchsupport::Stopwatch([&] { e.RunFrame(0.016f); }));
        if (!init.IsDone()) usleep(200);
    }
    init.Release();
    return longest;
}

double DownloadSize(std::size_t n) {
    const fs::path packaged = WritePackagedCatalog(n);
    double seconds = 0;
    {
        engine::Engine e({.manualClock = true});
        Initialize(e, packaged);
        std::int64_t bytes = 0;
        seconds = benchsupport::Stopwatch([&] { content::Addressables::GetDownloadSizeNow({"All"}, bytes); });
        if (bytes <= 0) std::printf("(download size %lld)\n", static_cast<long long>(bytes));
        content::Addressables::ResetForTests();
    }
    fs::remove_all(packaged.parent_path().parent_path());
    return seconds;
}

// The start-up read: the longest main-thread frame while InitializeAsync reads, parses and builds
// the catalog (goal: no frame over 16 ms at any size).
void PrintStartUpRows() {
    std::printf("catalog: longest main-thread frame of InitializeAsync:");
    bool met = true;
    for (std::size_t n = 1000; n <= 100000; n *= 10) {
        const fs::path packaged = WritePackagedCatalog(n);
        double longest = 0, whole = 0;
        {
            engine::Engine e({.manualClock = true});
            whole = benchsupport::Stopwatch([&] { longest = Initialize(e, packaged); });
            content::Addressables::ResetForTests();
        }
        fs::remove_all(packaged.parent_path().parent_path());
        met = met && longest * 1e3 <= 16;
        std::printf(" %zu: %.3f ms (init %.1f ms, ratio to goal %.2f)%s", n, longest * 1e3, whole * 1e3, longest * 1e3 / 16, n < 100000 ? "," : "");
    }
    std::printf("; goal <= 16 ms %s\n", met ? "MET" : "NOT MET");
}

}  // namespace

int main() {
    engine::Log::SetSink([](engine::LogType, std::string_view) {});
    benchsupport::PrintScalingRows("catalog: build the locator", 1000, 12, BuildLocator);
    benchsupport::PrintScalingRows("catalog: Locate a label of 10 assets", 1000, 2, [](std::size_t n) { return LocateLabel(n, "Few"); });
    benchsupport::PrintScalingRows("catalog: Locate a label of every asset", 1000, 12, [](std::size_t n) { return LocateLabel(n, "All"); });
    benchsupport::PrintScalingRows("catalog: download size of a label of every asset", 1000, 12, DownloadSize, 2);
    PrintStartUpRows();
    return 0;
}
