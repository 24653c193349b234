// Test content and a content network for the hot-update tests.
//
// Content: BuildPack writes source files and a manifest into a folder and runs the content build
// (harbel-pack's library) on them, so the tests run against what the real tool produces.
//
// MultiHostCdn: three (or more) loopback hosts standing for the "HT" channel. Each host serves the
// published remote folders below the hot-update base ("/hotfix" or "/tamo_hotfix/local"):
//   GET <base>/<folder>            folder probe: 200 when the folder is published, else 404
//   GET <base>/<folder>/<file>     the file of that folder's content version, else 404
// Faults are set per host and per kind of file (status, stall, cut body, slow body), optionally
// for a limited number of answers; a host may also be a refused port. Every request is recorded
// in arrival order across hosts, so tests check host rotation without sleeping.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/closed_port.h"
#include "support/http_server.h"

namespace hotfixtest {

// One asset of a test content version.
struct PackAsset {
    std::string address;  // "Assets/..."
    std::string bundle;
    std::string data;
    std::vector<std::string> labels;
    std::string type;      // "" = from the extension
    bool encrypt = false;
    std::vector<std::string> dependencies;
};

struct PackBundle {
    std::string name;
    bool remote = true;
};

struct PackedVersion {
    std::filesystem::path folder;       // the build's output: catalog, hash, bundles/
    std::filesystem::path catalogPath;  // folder / catalog_<version>.json
    std::string catalogHash;
    std::map<std::string, std::string> bundleFile;  // bundle name -> path below folder
    std::map<std::string, std::string> bundleHash;
    std::map<std::string, std::int64_t> bundleSize;
    std::map<std::string, std::string> guid;        // address -> GUID in the catalog
};

// Runs the content build; fails the current test (and returns an empty version) on error.
PackedVersion BuildPack(const std::filesystem::path& work, const std::string& version, const std::vector<PackBundle>& bundles,
                        const std::vector<PackAsset>& assets);

// Which answers a fault applies to.
enum class FileKind { Any, Probe, Hash, Json, Bundle };

struct Fault {
    FileKind kind = FileKind::Any;
    int status = 0;                 // > 0: answer this status instead
    bool stall = false;             // never answer
    std::int64_t cutAfterBytes = -1;  // >= 0: promise the whole body, send this many bytes, close
    std::size_t throttleBytes = 0;  // > 0: the body in pieces of this size ...
    int throttlePauseMs = 0;        // ... with this pause after each
    int times = -1;                 // answers it applies to (-1: all)
    std::string pathSuffix;         // "": any path of the kind; else only paths ending so
};

struct CdnRequest {
    int host = 0;
    std::string path;
    std::string acceptEncoding;
};

class MultiHostCdn {
public:
    // `refused`: hosts (by index) that are refused ports instead of servers. With `tls` every host
    // speaks https with the shared test CA's certificate for 127.0.0.1, except the `wrongName`
    // hosts, whose certificate names another host.
    explicit MultiHostCdn(int hosts = 3, std::vector<int> refused = {}, bool tls = false, std::vector<int> wrongName = {});
    ~MultiHostCdn();

    int HostCount() const { return static_cast<int>(m_slots.size()); }
    std::string Origin(int host) const;
    std::vector<std::string> Origins() const;

    // Serves `version`'s output folder as the remote folder `folder`.
    void Publish(const std::string& folder, const std::filesystem::path& versionFolder);
    void Unpublish(const std::string& folder);

    void AddFault(int host, Fault fault);
    void AddFaultEverywhere(Fault fault);
    void ClearFaults();

    int TlsHandshakeFailures(int host) const;

    std::vector<CdnRequest> Requests() const;
    std::vector<CdnRequest> RequestsEndingWith(const std::string& suffix) const;
    std::vector<int> HostsOf(const std::string& suffix) const;  // host index per request, in order
    std::size_t RequestCount() const;
    void ClearRequests();
    // Waits (real time) until `count` requests ending in `suffix` arrived.
    bool WaitForRequests(const std::string& suffix, std::size_t count, std::chrono::milliseconds timeout) const;

    // Bytes of bundle bodies sent so far (whole bodies only; slow and cut bodies count what the
    // answer promised).
    std::int64_t BundleBytesServed() const { return m_bundleBytes.load(); }

private:
    struct Slot {
        std::unique_ptr<testsupport::HttpServer> server;
        std::unique_ptr<testsupport::ClosedPort> refused;
        std::vector<Fault> faults;
    };
    testsupport::HttpReply Answer(int host, const testsupport::RecordedRequest& request);

    mutable std::mutex m_mutex;
    std::vector<Slot> m_slots;
    std::map<std::string, std::filesystem::path> m_folders;
    std::vector<CdnRequest> m_requests;
    std::atomic<std::int64_t> m_bundleBytes{0};
};

bool EndsWith(const std::string& s, const std::string& suffix);

}  // namespace hotfixtest
