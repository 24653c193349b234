// Shared set-up of the BI logger tests: an engine with a manual clock, the persistent folder and
// the preference store in a temp folder, fixed device facts, and the pieces of a collector that
// reads what the client sent (written from the wire format, independent of the code under test).
#pragma once

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "boot/project_config.h"
#include "boot/url_config_initializer.h"
#include "build_settings_values.h"
#include "net/net_lib_manager.h"
#include "platform/engine/device.h"
#include "platform/engine/paths.h"
#include "platform/engine/preference_store.h"
#include "platform/engine/scene_object.h"
#include "platform/netlib/netlib.h"
#include "sdk/platform_interface.h"
#include "support/engine_fixture.h"
#include "support/http_server.h"
#include "support/temp_dir.h"
#include "telemetry/cs_bi_manager.h"

namespace bitest {

using namespace std::chrono_literals;

// The device the golden records describe.
inline constexpr const char* kOs = "Android OS 13 / API-33";
inline constexpr const char* kModel = "Pixel 7";
inline constexpr const char* kVersion = "1.45.9";
inline constexpr double kWallClock = 1767225599.6;  // rounds to 1767225600
inline constexpr const char* kWallSeconds = "1767225600";

// "msg" of every record of a body {"data":[...],...}; nullopt when the body is not one.
inline std::optional<std::vector<std::string>> BodyMessages(const std::string& body) {
    rapidjson::Document doc;
    doc.Parse(body.data(), body.size());
    if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("data") || !doc["data"].IsArray()) return std::nullopt;
    std::vector<std::string> out;
    for (const auto& r : doc["data"].GetArray()) {
        if (!r.IsObject()) return std::nullopt;
        out.push_back(r.HasMember("msg") && r["msg"].IsString() ? r["msg"].GetString() : "");
    }
    return out;
}

// The member `name` of a record text ("" when absent).
inline std::string RecordMember(const std::string& record, const char* name) {
    rapidjson::Document doc;
    doc.Parse(record.data(), record.size());
    if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember(name)) return "";
    const auto& v = doc[name];
    if (v.IsString()) return v.GetString();
    if (v.IsInt64()) return std::to_string(v.GetInt64());
    return "?";
}

// A BI collector on a loopback server: it de-duplicates by "Message-Id" as the real one does, and
// misbehaves on request. Thread-safe (requests arrive on the server's threads).
class Collector {
public:
    enum class Answer {
        Accept,          // 200, records stored (once per identifier)
        Fail,            // 500, nothing stored
        Unavailable,     // 503, nothing stored
        AcceptLoseReply, // records stored, then the answer is cut: the client sees a failure
    };
    using Policy = std::function<Answer(std::size_t requestIndex)>;

    struct Seen {
        std::uint64_t id = 0;
        std::string gameClient;
        std::vector<std::string> msgs;
        bool parsed = false;
        bool accepted = false;
    };

    explicit Collector(testsupport::HttpServer& server, std::string path = "/dotJSON") {
        server.Route("POST", std::move(path), [this](const testsupport::RecordedRequest& r) { return Handle(r); });
    }

    void SetPolicy(Policy policy) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_policy = std::move(policy);
    }
    void SetAnswer(Answer answer) {
        SetPolicy([answer](std::size_t) { return answer; });
    }

    std::vector<Seen> Requests() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_seen;
    }
    // Identifier -> the records it delivered (the first accepted body of each identifier).
    std::map<std::uint64_t, std::vector<std::string>> Accepted() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_accepted;
    }
    // How often each "msg" was delivered, counted once per identifier.
    std::map<std::string, int> DeliveredCounts() const {
        std::map<std::string, int> out;
        for (const auto& [id, msgs] : Accepted())
            for (const std::string& m : msgs) ++out[m];
        return out;
    }

    // Every message seen under exactly one identifier, and every request of an identifier carrying
    // the same messages. "" when both hold, otherwise what broke.
    std::string CheckIdentity() const {
        std::map<std::string, std::uint64_t> idOf;
        std::map<std::uint64_t, std::vector<std::string>> msgsOf;
        for (const Seen& s : Requests()) {
            if (!s.parsed) return "a body that is not a BI body";
            if (s.id == 0) return "a request without Message-Id";
            if (auto it = msgsOf.find(s.id); it != msgsOf.end() && it->second != s.msgs)
                return "identifier " + std::to_string(s.id) + " carried different records";
            msgsOf[s.id] = s.msgs;
            for (const std::string& m : s.msgs) {
                auto [it, fresh] = idOf.emplace(m, s.id);
                if (!fresh && it->second != s.id)
                    return "record " + m + " sent under " + std::to_string(it->second) + " and " + std::to_string(s.id);
            }
        }
        return "";
    }

private:
    testsupport::HttpReply Handle(const testsupport::RecordedRequest& r) {
        std::lock_guard<std::mutex> lock(m_mutex);
        Seen seen;
        const std::string id = r.Header("Message-Id");
        seen.id = id.empty() ? 0 : std::strtoull(id.c_str(), nullptr, 10);
        seen.gameClient = r.Header("Game-Client");
        if (auto msgs = BodyMessages(r.body)) {
            seen.msgs = *msgs;
            seen.parsed = true;
        }
        const Answer answer = m_policy ? m_policy(m_seen.size()) : Answer::Accept;
        seen.accepted = seen.parsed && (answer == Answer::Accept || answer == Answer::AcceptLoseReply);
        if (seen.accepted && seen.id != 0) m_accepted.emplace(seen.id, seen.msgs);
        m_seen.push_back(seen);
        switch (answer) {
            case Answer::Accept: return testsupport::HttpReply::Text(200, "{\"ret\":0}", "application/json");
            case Answer::Fail: return testsupport::HttpReply::Status(500);
            case Answer::Unavailable: return testsupport::HttpReply::Status(503);
            case Answer::AcceptLoseReply: {
                testsupport::HttpReply reply = testsupport::HttpReply::Text(200, "{\"ret\":0,\"padding\":\"............\"}");
                reply.cutAfterBodyBytes = 3;
                return reply;
            }
        }
        return testsupport::HttpReply::Status(500);
    }

    mutable std::mutex m_mutex;
    Policy m_policy;
    std::vector<Seen> m_seen;
    std::map<std::uint64_t, std::vector<std::string>> m_accepted;
};

class BITest : public testsupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        UsePersistentFolder(dir.path() / "persistent");
        engine::Device::ResetForTests();
        engine::Device::SetOperatingSystem(kOs);
        engine::Device::SetDeviceModel(kModel);
        engine::Device::SetInternetReachability(engine::NetworkReachability::ReachableViaLocalAreaNetwork);
        Vantio::PlatformInterface::SetInstanceForTests(nullptr);
        ProjectConfig::SetCLIENT_CODE_VERSION(kVersion);
    }

    void TearDown() override {
        bi = nullptr;
        net = nullptr;
        engine_.reset();
        UrlConfigInitializer::ClearOverride();
        ProjectConfig::SetCLIENT_CODE_VERSION("");
        Vantio::PlatformInterface::SetInstanceForTests(nullptr);
        engine::Device::ResetForTests();
        engine::PreferenceStore::ResetSharedForTests();
        engine::Paths::ResetForTests();
        EngineTest::TearDown();
    }

    void UsePersistentFolder(const std::filesystem::path& folder) {
        engine::Paths::SetPersistentDataPath(folder);
        engine::PreferenceStore::ResetSharedForTests();
    }

    // Options that keep tests quick: short back-off and watchdog.
    static CSBIManager::Options FastOptions() {
        CSBIManager::Options o;
        o.backoffBaseSeconds = 1;
        o.backoffMaxSeconds = 8;
        o.watchdogSeconds = 20;
        o.slowSaveSeconds = 1e9;  // frame saves never deferred: a slow test disk changes nothing
        return o;
    }

    // A network manager that is not started: message identifiers only (tests with the post hook).
    void CreateIdOnlyNetwork() {
        net = engine::SceneObject::Create("net")->AddComponent<NetLib::NetLibManager>();
    }

    // Every channel at `origin`, then a started network manager.
    void StartNetwork(const std::string& origin) {
        UrlConfigContent table;
        for (const char* key : UrlConfigContent::keys) table.Set(key, {origin});
        table.Set("BL-UDP", {"udp://127.0.0.1:9"});
        ASSERT_TRUE(UrlConfigInitializer::SetOverride(table));
        net = engine::SceneObject::Create("net")->AddComponent<NetLib::NetLibManager>();
        ASSERT_TRUE(net->Init());
        ASSERT_TRUE(net->Working());
    }

    CSBIManager* CreateBI(const CSBIManager::Options& options = FastOptions()) {
        bi = engine::SceneObject::Create("bi")->AddComponent<CSBIManager>();
        EXPECT_EQ(CSBIManager::Instance(), bi);
        bi->SetOptions(options);
        bi->SetWallClockForTests([] { return kWallClock; });
        return bi;
    }

    // A clean shutdown of the "app" (quit sequence, destruction) and a fresh engine on the same
    // folder, as the next start of the app sees it.
    void RestartApp() {
        bi = nullptr;
        net = nullptr;
        engine_.reset();
        UrlConfigInitializer::ClearOverride();
        engine::PreferenceStore::ResetSharedForTests();
        engine_ = std::make_unique<engine::Engine>();
    }

    // Runs frames until done() holds; false after the deadline (generous for a loaded machine).
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 60s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            netlib_wait_response(5);
            Frames(1);
        }
        return true;
    }

    std::string CacheText() const { return testsupport::ReadFile(dir.path() / "persistent" / CSBIManager::CACHE_FILE_NAME); }
    // The queue's files as the disk holds them now: the snapshot and its journal generations.
    std::map<std::string, std::string> CacheFiles() const {
        std::map<std::string, std::string> files;
        for (const auto& e : std::filesystem::directory_iterator(dir.path() / "persistent")) {
            const std::string name = e.path().filename().string();
            if (name.rfind(CSBIManager::CACHE_FILE_NAME, 0) == 0) files[name] = testsupport::ReadFile(e.path());
        }
        return files;
    }
    static void WriteCacheFiles(const std::filesystem::path& folder, const std::map<std::string, std::string>& files) {
        for (const auto& [name, text] : files) testsupport::WriteFile(folder / name, text);
    }

    // The record the golden facts give for one event.
    static std::string Golden(const std::string& leading, int biId, const std::string& userId = "0",
                              const std::string& csTime = "0", int network = 2) {
        return "{" + leading + "\"bi_id\":\"" + std::to_string(biId) + "\",\"token\":\"" HARBEL_GAME_TOKEN
               "\",\"channelid\":60,\"env\":\"" + std::string(HARBEL_IS_TEST_MODE ? "0" : "1") +
               "\",\"os_name\":\"" + kOs + "\",\"os_version\":\"" + kOs + "\",\"os_model\":\"" + kModel +
               "\",\"client_time\":\"" + kWallSeconds + "\",\"userid\":" + userId + ",\"cs_time\":\"" + csTime +
               "\",\"app_version\":\"" + kVersion + "\",\"network\":" + std::to_string(network) + "}";
    }

    testsupport::TempDir dir;
    NetLib::NetLibManager* net = nullptr;
    CSBIManager* bi = nullptr;
};

}  // namespace bitest
