// Content versions made for tests without the content build tool (so the package is tested
// against formats assembled independently), a loopback CDN over a folder, and a frame driver that
// waits for network and worker activity.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/content/addressables.h"
#include "support/engine_fixture.h"
#include "support/http_server.h"
#include "support/temp_dir.h"

namespace contenttest {

inline const std::string REMOTE = "https://harbel-remote/remoteLoadFolder";

struct FixtureAsset {
    std::string address;
    std::string type;
    std::string bundle;
    std::string data;
    std::vector<std::string> labels;
    std::vector<std::string> dependencies;
};

struct FixtureBundle {
    std::string name;
    bool remote = true;
};

struct BuiltVersion {
    std::filesystem::path folder;
    std::filesystem::path catalogPath;
    std::string catalogJson;
    std::string catalogHash;
    std::map<std::string, std::string> bundleFile;   // name -> path below folder
    std::map<std::string, std::string> bundleBytes;  // name -> file bytes
    std::map<std::string, std::string> bundleHash;
};

// Writes catalog_<version>.json/.hash and bundles/<name>_<md5>.bundle into `folder`.
BuiltVersion BuildVersion(const std::filesystem::path& folder, const std::string& version, const std::vector<FixtureBundle>& bundles,
                          const std::vector<FixtureAsset>& assets, const std::string& remoteLoadPath = REMOTE);

// A PNG of w x h pixels; pixel (x, y) = (x*60, y*60, 200, 255).
std::string MakePng(int w, int h);

// Serves GET /cdn/<path> from a folder, with faults on request.
class Cdn {
public:
    explicit Cdn(std::filesystem::path root);
    std::string Base() const { return server_.Url("/cdn"); }
    int RequestsFor(const std::string& suffix) const;
    testsupport::HttpServer& server() { return server_; }
    void SetRoot(std::filesystem::path root);

    std::atomic<int> failStatus{0};      // > 0: bundles answer this status
    std::atomic<bool> flipBundleByte{false};  // bundles arrive with one byte changed
    std::atomic<bool> slowBundles{false};    // bundles in small throttled pieces
    std::atomic<bool> gzipBundles{false};    // bundles gzip-encoded to requests that accept gzip

private:
    std::filesystem::path Root() const;
    mutable std::mutex mutex_;
    std::filesystem::path root_;
    testsupport::HttpServer server_;
};

class ContentTest : public testsupport::EngineTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs frames until pred() holds (30 s real-time limit); false on timeout.
    bool RunUntil(const std::function<bool()>& pred, double seconds = 30);
    template <class T>
    bool Finish(const content::Handle<T>& h) {
        return RunUntil([&] { return h.IsDone() || !h.IsValid(); });
    }
    content::Settings SettingsFor(const BuiltVersion& v) const;
    // Rewrites the placeholder prefix to the CDN and counts attempts.
    void UseCdn(Cdn& cdn);

    testsupport::TempDir dir_;
    int hookCalls_ = 0;
    std::vector<std::string> hookUrls_;
};

}  // namespace contenttest
