/*
 * Builds small content versions and serves them from several local HTTP servers, one for each host
 * of a CDN. BuildPack writes source files and a manifest, runs the content builder and returns the
 * paths, hashes and GUIDs that tests need. Publish ties a folder name to such an output. Answer
 * then handles the requests of all hosts: it records each one, maps its path to a file and applies
 * that host's faults. Folders, faults and the request list are shared between the test and the
 * server handlers and are guarded by m_mutex.
 */
#include "hotfix_cdn.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <thread>

#include "content_build.h"
#include "platform/content/catalog.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace hotfixtest {

// The size is compared first because the subtraction is unsigned and would wrap for a short s. An
// empty suffix matches any string, so a fault with an empty pathSuffix applies to each path, and
// RequestsEndingWith("") returns the whole record.
bool EndsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Returns an empty PackedVersion when the build fails, after recording a test failure, so a caller
// that goes on must expect empty paths.
PackedVersion BuildPack(const fs::path& work, const std::string& version, const std::vector<PackBundle>& bundles,
                        const std::vector<PackAsset>& assets) {
    PackedVersion out;
    const fs::path source = work / "source";
    const fs::path output = work / "out";
    // Wipes the whole work folder so that nothing from an earlier build gets into this one; the
    // caller must not keep other files there.
    fs::remove_all(work);
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    w.Key("bundles");
    w.StartArray();
    for (const auto& b : bundles) {
        w.StartObject();
        w.Key("name");
        w.String(b.name.c_str());
        w.Key("remote");
        w.Bool(b.remote);
        w.EndObject();
    }
    w.EndArray();
    w.Key("assets");
    w.StartArray();
    // Numbers the files so that equal file names do not collide: "a/x.json" and "b/x.json" become
    // "0_x.json" and "1_x.json".
    int n = 0;
    for (const auto& a : assets) {
        // Files keep the address's extension, which chooses the type when none is given.
        const std::string file = "files/" + std::to_string(n++) + "_" + fs::path(a.address).filename().string();
        testsupport::WriteFile(source / file, a.data);
        w.StartObject();
        w.Key("address");
        w.String(a.address.c_str());
        w.Key("file");
        w.String(file.c_str());
        w.Key("bundle");
        w.String(a.bundle.c_str());
        w.Key("labels");
        w.StartArray();
        for (const auto& l : a.labels) w.String(l.c_str());
        w.EndArray();
        if (!a.type.empty()) {
            w.Key("type");
            w.String(a.type.c_str());
        }
        w.Key("encrypt");
        w.Bool(a.encrypt);
        w.Key("dependencies");
        w.StartArray();
        for (const auto& d : a.dependencies) w.String(d.c_str());
        w.EndArray();
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    testsupport::WriteFile(source / "manifest.json", buffer.GetString());

    pack::BuildOptions options;
    options.contentDir = source;
    options.manifest = source / "manifest.json";
    options.outDir = output;
    options.version = version;
    options.remoteLoadPath = pack::DefaultRemoteLoadPath();
    pack::BuildReport report;
    std::string error;
    if (!pack::BuildContent(options, report, error)) {
        // ADD_FAILURE and not ASSERT, because the ASSERT macros return without a value and do not
        // compile in a function that returns one.
        ADD_FAILURE() << "content build failed: " << error;
        return out;
    }
    out.folder = output;
    out.catalogPath = report.catalogPath;
    out.catalogHash = report.catalogHash;
    for (const auto& b : report.bundles) {
        out.bundleFile[b.name] = b.file;
        out.bundleHash[b.name] = b.hash;
        out.bundleSize[b.name] = b.size;
    }
    // The GUIDs are read back from the catalog that was written, so they are the ones a client of
    // this version would see.
    content::Catalog catalog;
    if (!content::ParseCatalog(testsupport::ReadFile(report.catalogPath), catalog, &error)) ADD_FAILURE() << error;
    for (const auto& a : catalog.assets) out.guid[a.address] = a.guid;
    return out;
}

// Each slot holds either a closed port or a running server, never both. A host listed in refused
// gets the closed port even if wrongName names it too, and wrongName has an effect only with tls.
MultiHostCdn::MultiHostCdn(int hosts, std::vector<int> refused, bool tls, std::vector<int> wrongName) {
    // Sized once, before the first server starts, because handlers index m_slots and a later
    // growth would move the slots under them.
    m_slots.resize(static_cast<std::size_t>(hosts));
    for (int i = 0; i < hosts; ++i) {
        Slot& slot = m_slots[static_cast<std::size_t>(i)];
        if (std::find(refused.begin(), refused.end(), i) != refused.end()) {
            slot.refused = std::make_unique<testsupport::ClosedPort>();
            continue;
        }
        testsupport::HttpServerOptions options;
        options.tls = tls;
        if (tls && std::find(wrongName.begin(), wrongName.end(), i) != wrongName.end())
            options.credential = testsupport::TestCertificateAuthority::Shared().Server(testsupport::CertKind::WrongName);
        slot.server = std::make_unique<testsupport::HttpServer>(options);
        // One handler serves all hosts and tells them apart by the captured index. It also
        // captures this, so the object must stay at its address while servers run.
        slot.server->Route("", "/*", [this, i](const testsupport::RecordedRequest& r) { return Answer(i, r); });
    }
}

MultiHostCdn::~MultiHostCdn() {
    // Handlers use this object: no connection may still run them while it goes.
    for (auto& slot : m_slots)
        if (slot.server) slot.server->Stop();
}

std::string MultiHostCdn::Origin(int host) const {
    const Slot& slot = m_slots.at(static_cast<std::size_t>(host));
    // A refused host is given as http even when the others use TLS. Nothing listens on the port,
    // so the connection fails before the scheme matters.
    if (slot.refused) return "http://127.0.0.1:" + std::to_string(slot.refused->Port());
    return slot.server->Origin();
}

std::vector<std::string> MultiHostCdn::Origins() const {
    std::vector<std::string> out;
    for (int i = 0; i < HostCount(); ++i) out.push_back(Origin(i));
    return out;
}

int MultiHostCdn::TlsHandshakeFailures(int host) const {
    const Slot& slot = m_slots.at(static_cast<std::size_t>(host));
    // A refused host has no server and therefore reports 0.
    return slot.server ? slot.server->TlsHandshakeFailures() : 0;
}

void MultiHostCdn::Publish(const std::string& folder, const fs::path& versionFolder) {
    std::lock_guard lock(m_mutex);
    // Publishing a name again replaces its folder, and the next request already sees the new one;
    // the servers need no restart.
    m_folders[folder] = versionFolder;
}

void MultiHostCdn::Unpublish(const std::string& folder) {
    std::lock_guard lock(m_mutex);
    // From here on, the folder's probe and its files get 404 unless a fault answers first.
    m_folders.erase(folder);
}

void MultiHostCdn::AddFault(int host, Fault fault) {
    std::lock_guard lock(m_mutex);
    // Order matters: Answer uses the first fault in the list that matches.
    m_slots.at(static_cast<std::size_t>(host)).faults.push_back(fault);
}

void MultiHostCdn::AddFaultEverywhere(Fault fault) {
    // Each host gets its own copy and counts it down separately: a fault with times = 1 on three
    // hosts can strike three times. AddFault takes the lock itself, so none is taken here.
    for (int i = 0; i < HostCount(); ++i) AddFault(i, fault);
}

void MultiHostCdn::ClearFaults() {
    std::lock_guard lock(m_mutex);
    for (auto& slot : m_slots) slot.faults.clear();
}

std::vector<CdnRequest> MultiHostCdn::Requests() const {
    std::lock_guard lock(m_mutex);
    // Returns a copy made under the lock, so the caller can go through it while servers keep
    // adding requests.
    return m_requests;
}

std::vector<CdnRequest> MultiHostCdn::RequestsEndingWith(const std::string& suffix) const {
    std::vector<CdnRequest> out;
    for (auto& r : Requests())
        if (EndsWith(r.path, suffix)) out.push_back(r);
    return out;
}

std::vector<int> MultiHostCdn::HostsOf(const std::string& suffix) const {
    std::vector<int> out;
    // Hosts appear in order of arrival and repeats are kept: two tries on host 0 followed by one
    // on host 1 give 0, 0, 1.
    for (auto& r : RequestsEndingWith(suffix)) out.push_back(r.host);
    return out;
}

std::size_t MultiHostCdn::RequestCount() const {
    std::lock_guard lock(m_mutex);
    return m_requests.size();
}

void MultiHostCdn::ClearRequests() {
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

// Looks at the record every 5 ms until enough requests match or the time is up. Requests made
// before the call count too, so call ClearRequests first to wait for new ones only. A timeout of
// zero returns false without looking.
bool MultiHostCdn::WaitForRequests(const std::string& suffix, std::size_t count, std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (RequestsEndingWith(suffix).size() >= count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

testsupport::HttpReply MultiHostCdn::Answer(int host, const testsupport::RecordedRequest& r) {
    std::string path = r.path;
    fs::path file;
    FileKind kind = FileKind::Probe;
    bool known = false;
    {
        std::lock_guard lock(m_mutex);
        // Recorded before anything is decided, so requests that end in a 404 or a fault are
        // counted as well.
        m_requests.push_back({host, r.path, r.Header("Accept-Encoding")});
        // For "/hotfix/v2/data/a.bundle" the base is cut off, folder becomes "v2" and rest
        // "data/a.bundle".
        for (const char* base : {"/tamo_hotfix/local/", "/hotfix/"}) {
            if (path.rfind(base, 0) == 0) {
                path = path.substr(std::string(base).size());
                known = true;
                break;
            }
        }
        // Returns ahead of the fault loop, so faults never touch paths outside the two bases.
        if (!known) return testsupport::HttpReply::Status(404);
        while (!path.empty() && path.back() == '/') path.pop_back();
        const std::size_t slash = path.find('/');
        const std::string folder = path.substr(0, slash);
        auto it = m_folders.find(folder);
        // A path of only the folder name is a probe: it asks whether the version is there and
        // needs no file. From here on, known no longer means that the base matched but that the
        // folder is published.
        if (slash == std::string::npos) {
            kind = FileKind::Probe;
            known = it != m_folders.end();
        } else {
            const std::string rest = path.substr(slash + 1);
            // A file with another ending gets FileKind::Any, and then only a fault whose kind is
            // also Any can match it.
            kind = EndsWith(rest, ".hash") ? FileKind::Hash : EndsWith(rest, ".json") ? FileKind::Json
                 : EndsWith(rest, ".bundle") ? FileKind::Bundle : FileKind::Any;
            known = it != m_folders.end() && rest.find("..") == std::string::npos;
            if (known) file = it->second / rest;
        }
        // The first fault of this host that applies to the answer wins, and may be used up.
        for (auto& f : m_slots[static_cast<std::size_t>(host)].faults) {
            // times counts the strikes left: 2 hits the next two matching requests, 0 is used up,
            // and a negative value never runs out. The suffix is compared with the path as
            // requested, so a trailing slash that was trimmed above still counts here.
            if (f.times == 0 || (f.kind != FileKind::Any && f.kind != kind) || !EndsWith(r.path, f.pathSuffix)) continue;
            if (f.times > 0) --f.times;
            testsupport::HttpReply reply;
            // A status wins over a stall, and a stall over cutting and throttling. The first two
            // need no published file, so they also work on paths that would otherwise get 404.
            if (f.status > 0) return testsupport::HttpReply::Status(f.status);
            if (f.stall) {
                reply.stall = true;
                return reply;
            }
            std::error_code ec;
            // Cutting and throttling need a real body. If the file is missing the answer is 404,
            // and the strike has been used up all the same.
            if (!known || (kind != FileKind::Probe && !fs::is_regular_file(file, ec))) return testsupport::HttpReply::Status(404);
            reply = kind == FileKind::Probe ? testsupport::HttpReply::Text(200, "ok")
                                            : testsupport::HttpReply::Text(200, testsupport::ReadFile(file), "application/octet-stream");
            reply.cutAfterBodyBytes = f.cutAfterBytes;
            reply.throttleBytes = f.throttleBytes;
            reply.throttlePauseMs = f.throttlePauseMs;
            // Counts the full body even when the fault cuts it: a 1000-byte bundle cut after 100
            // bytes adds 1000.
            if (kind == FileKind::Bundle) m_bundleBytes += static_cast<std::int64_t>(reply.body.size());
            return reply;
        }
    }
    // The lock has been released by now, so reading a file for a normal answer does not hold up
    // the other hosts' handlers.
    if (!known) return testsupport::HttpReply::Status(404);
    if (kind == FileKind::Probe) return testsupport::HttpReply::Text(200, "ok");
    std::error_code ec;
    // The error_code form does not throw: a missing file or a directory simply gives 404.
    if (!fs::is_regular_file(file, ec)) return testsupport::HttpReply::Status(404);
    auto reply = testsupport::HttpReply::Text(200, testsupport::ReadFile(file), "application/octet-stream");
    if (kind == FileKind::Bundle) m_bundleBytes += static_cast<std::int64_t>(reply.body.size());
    return reply;
}

}  // namespace hotfixtest
