// A packaged content version written directly in the package's formats (FORMATS.md): one
// packaged bundle holding the given assets, and its catalog. For tests of what the start-up
// loads from the content the device already has. Header-only (the test binary links no content
// fixture).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/content/addressables.h"
#include "platform/content/digest.h"
#include "platform/content/pack_format.h"
#include "platform/engine/paths.h"
#include "platform/engine/preference_store.h"
#include "platform/engine/task.h"
#include "support/engine_fixture.h"
#include "support/temp_dir.h"

namespace packtest {

// Builds a small content package on disk for tests and starts the content system on it.
// WritePackaged packs the entries' data into one bundle, then writes a catalog that describes that
// bundle by path, hash and size. The fixture's Package hands the catalog's path to Addressables
// and runs frames until the initialisation ends. Addressables, asset decoding and preferences are
// shared across tests in the process, so both SetUp and TearDown reset them.
struct Entry {
    std::string address;
    std::string type;  // catalog type: "text", "data", "template", ...
    std::string data;
};

// Wraps the text in quotes and escapes quotes and backslashes, so a"b becomes "a\"b". Other
// characters are copied unchanged, so the text must hold no control characters if the JSON is to
// be valid.
inline std::string Quote(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

// The catalog GUID of an address in these versions.
inline std::string GuidOf(const std::string& address) { return content::Md5Hex(address); }

// Writes <folder>/catalog_1.45.1.json and <folder>/bundles/builtin.bundle; returns the catalog.
inline std::filesystem::path WritePackaged(const std::filesystem::path& folder, const std::vector<Entry>& entries) {
    // The inputs are views into the strings of `entries`, which must stay unchanged until
    // WritePack has run.
    std::vector<content::PackEntryInput> inputs;
    for (const Entry& e : entries)
        inputs.push_back({e.address, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(e.data.data()), e.data.size())});
    std::vector<std::uint8_t> bundle;
    std::string error;
    EXPECT_TRUE(content::WritePack(inputs, bundle, &error)) << error;
    std::filesystem::create_directories(folder / "bundles");
    testsupport::WriteFile(folder / "bundles" / "builtin.bundle", std::string(bundle.begin(), bundle.end()));

    std::string assets;
    for (const Entry& e : entries) {
        if (!assets.empty()) assets += ",";
        assets += "{\"address\":" + Quote(e.address) + ",\"guid\":" + Quote(GuidOf(e.address)) + ",\"type\":" + Quote(e.type) +
                  ",\"bundle\":\"builtin\",\"entry\":" + Quote(e.address) + ",\"labels\":[],\"dependencies\":[]}";
    }
    // Hash and size come from the same bytes that went into builtin.bundle, so catalog and file
    // agree. loadPath is relative to the catalog's folder.
    const std::string catalog = "{\"formatVersion\":1,\"version\":\"1.45.1\",\"bundles\":[{\"name\":\"builtin\","
                                "\"loadPath\":\"bundles/builtin.bundle\",\"hash\":" +
                                Quote(content::Md5Hex(std::span<const std::uint8_t>(bundle))) +
                                ",\"size\":" + std::to_string(bundle.size()) + "}],\"assets\":[" + assets + "]}";
    const std::filesystem::path path = folder / "catalog_1.45.1.json";
    testsupport::WriteFile(path, catalog);
    return path;
}

class PackagedContentTest : public testsupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        engine::Paths::SetPersistentDataPath(dir.path() / "persistent");
        engine::PreferenceStore::ResetSharedForTests();
        content::Addressables::ResetForTests();
        content::AssetDecoding::ResetForTests();
    }
    void TearDown() override {
        // The engine goes first, while the shared state below is still in place; the base class is
        // torn down last, mirroring SetUp.
        engine_.reset();
        content::Addressables::ResetForTests();
        content::AssetDecoding::ResetForTests();
        engine::PreferenceStore::ResetSharedForTests();
        engine::Paths::ResetForTests();
        EngineTest::TearDown();
    }

    // Initialises the package on a packaged version of `entries`.
    void Package(const std::vector<Entry>& entries, const std::string& folder = "packaged") {
        // Drops an earlier package, so one test can call this twice; another `folder` keeps the
        // first package's files.
        content::Addressables::ResetForTests();
        content::Settings settings;
        settings.packagedCatalog = WritePackaged(dir.path() / folder, entries);
        settings.catalogCacheFolder = dir.path() / "persistent" / "content_catalogs";
        settings.bundleCacheFolder = dir.path() / "persistent" / "bundle_cache";
        auto init = content::Addressables::InitializeAsync(settings);
        // A failed ASSERT returns from Package alone; the calling test runs on.
        ASSERT_TRUE(RunUntil([&] { return init.IsDone(); }));
        ASSERT_EQ(init.Status(), content::OperationStatus::Succeeded);
        init.Release();
        // Counted after the release, so a test can compare later counts with it to find handles
        // still held.
        baselineOperations = content::Addressables::ActiveOperationCount();
    }

    // Frames until pred() holds (30 s real-time limit).
    bool RunUntil(const std::function<bool()>& pred) {
        // A frame runs before each check of pred, so one passes even when pred already holds. The
        // deadline is looked at between frames and cannot interrupt one.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            Frames(1);
            if (pred()) return true;
        }
        return false;
    }
    // True means the task has ended, not that it succeeded.
    bool Finish(const engine::TaskHandle& h) {
        return RunUntil([&] { return !h.IsRunning(); });
    }

    testsupport::TempDir dir;
    int baselineOperations = 0;
};

}  // namespace packtest
